#pragma once
// The list of firms (FIRMS): rows are written at once, each in its own transaction.
#include <QString>
#include <vector>

#include "data/editors/EditResult.h"

class TMainDM;

struct TFirmRow {
  int32_t Id = 0;
  QString Name, Address, Inn;
};

class TFirmEditor {
 public:
  explicit TFirmEditor(TMainDM& dm) : dm_(dm) {}
  TEditorResult Load(std::vector<TFirmRow>* rows);
  TEditorResult Add(TFirmRow* row);  // a new firm gets a new key
  TEditorResult Update(const TFirmRow& row);
  // Refused while cards refer to the firm: "Удаление невозможно. ..."; the row stays.
  TEditorResult Delete(int32_t id);

 private:
  TMainDM& dm_;
};

#pragma once
// Texts and activity of the transmitter messages (MSGS codes 0..255).
#include <QString>
#include <vector>

#include "data/editors/EditResult.h"

class TMainDM;

struct TEventRow {
  int32_t Code = 0;
  QString Name;
  bool Active = true;
};

class TEventEditor {
 public:
  explicit TEventEditor(TMainDM& dm) : dm_(dm) {}
  TEditorResult Load();
  std::vector<TEventRow> Rows;  // edited in place by the window
  // "OK": writes the changed rows in one transaction.
  TEditorResult Save();
  int ChangedRows() const;

 private:
  TMainDM& dm_;
  std::vector<TEventRow> loaded_;
};

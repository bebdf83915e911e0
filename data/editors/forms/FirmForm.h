#pragma once
// "Редактирование списка фирм" (TFFirm): each edited cell is written at once.
#include <QDialog>

#include "data/editors/FirmEditor.h"
#include "data/editors/forms/EditorDialogs.h"

class QPushButton;
class QTableWidget;

class TFFirm : public QDialog {
  Q_OBJECT
 public:
  TFFirm(TMainDM& dm, TEditorDialogs dialogs, QWidget* parent = nullptr);
  QTableWidget* grid;
  QPushButton *bAdd, *bDelete;
  void Reload();

 private:
  void CellChanged(int row, int column);
  TFirmEditor editor_;
  TEditorDialogs dialogs_;
  std::vector<TFirmRow> rows_;
  bool filling_ = false;
};

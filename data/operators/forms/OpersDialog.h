#pragma once
// TFOpers: the operator list editor ("Редактирование списка операторов"). A grid of the
// operators with a navigator; the rows are kept by OperatorsTable, which writes each posted
// row at once in the editor's transaction and commits it when the window closes.
#include <QDialog>
#include <functional>

#include "data/operators/Operators.h"

class QTableWidget;
class QToolButton;

class TFOpers : public QDialog {
  Q_OBJECT
 public:
  TFOpers(fb::Transaction& tx, OperatorsTable::KeySource newKey, QWidget* parent = nullptr);

  // Opens the table; false (the window is not shown) when that fails.
  bool OpenTable(QString* error = nullptr);
  // Opens, shows modally, and on close commits and calls `reloadOpers` (the Opers list).
  void Execute(const std::function<void()>& reloadOpers);

  // Navigator commands.
  void InsertRow();
  bool PostRow();     // writes the current row when edited; false (box shown) on failure
  void CancelRow();   // drops the current row's unsaved edits
  void DeleteRow();   // after the navigator's confirmation
  void MoveTo(int row);
  bool CloseTable(QString* error = nullptr);

  QTableWidget* Grid;
  QToolButton* NavFirst;
  QToolButton* NavPrior;
  QToolButton* NavNext;
  QToolButton* NavLast;
  QToolButton* NavInsert;
  QToolButton* NavDelete;
  QToolButton* NavPost;
  QToolButton* NavCancel;

  // Confirmation asked before deleting ("Удалить запись?"); tests replace it.
  std::function<bool()> ConfirmDelete;
  // Error box; tests replace it.
  std::function<void(const QString&)> ShowError;

 protected:
  void done(int r) override;

 private:
  void Reload();
  TOperatorRow RowAt(int r) const;
  void ShowRow(int r, const TOperatorRow& row);

  OperatorsTable table_;
  std::vector<TOperatorRow> shown_;  // what each grid row holds in the database
  std::vector<bool> fresh_;          // inserted, not yet posted
  int editedRow_ = -1;
  bool filling_ = false;
};

#pragma once
// "Группы событий" (TfMsgGroup) and the items dialog (TfMsgGrItems).
#include <QDialog>

#include "data/editors/MsgGroupEditor.h"
#include "data/editors/forms/EditorDialogs.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

class TfMsgGrItems : public QDialog {
  Q_OBJECT
 public:
  TfMsgGrItems(const QString& caption, TMsgGroupItems& items, QWidget* parent = nullptr);
  QLineEdit* eName;
  QListWidget *lbAll, *lbSelected;
  QPushButton *bSelect, *bSelectAll, *bRemove, *bClear, *bOK, *bCancel;

 private:
  void Fill();
  TMsgGroupItems& items_;
};

class TfMsgGroup : public QDialog {
  Q_OBJECT
 public:
  // eventTexts: the texts of codes 0..255; closed is called when the window closes (the
  // console reloads its message groups then).
  TfMsgGroup(TMainDM& dm, QStringList eventTexts, TEditorDialogs dialogs, QWidget* parent = nullptr);
  QTableWidget* grid;
  QPushButton *bAdd, *bEdit, *bDelete;
  // Runs the items dialog; tests replace it (true = OK).
  std::function<bool(const QString& caption, TMsgGroupItems& items)> RunItems;
  void AddClick();
  void EditClick();
  void DeleteClick();
  void Reload();

 private:
  TMsgGroupEditor editor_;
  QStringList texts_;
  TEditorDialogs dialogs_;
  TMsgGroups rows_;
};

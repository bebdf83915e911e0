#pragma once
// "Адресная книга" (TfAddrBook): addressees, groups and the members of the current group.
// Each edited row is written at once; a row missing a required field is refused with a box.
#include <QDialog>

#include "data/editors/AddressBook.h"
#include "data/editors/forms/EditorDialogs.h"

class QComboBox;
class QPushButton;
class QTableWidget;
class QTabWidget;

class TfAddrBook : public QDialog {
  Q_OBJECT
 public:
  TfAddrBook(TMainDM& dm, TEditorDialogs dialogs, QWidget* parent = nullptr);
  QTabWidget* Tabs;
  QTableWidget *gAddr, *gGroups, *gMembers;
  QPushButton *bAddAddr, *bDelAddr, *bAddGroup, *bDelGroup, *bAddMember, *bDelMember;
  QComboBox* cbNewMember;  // addressee to add to the current group
  void Reload();

 private:
  void ReloadMembers();
  TAddressBook book_;
  TEditorDialogs dialogs_;
  std::vector<TAddressee> addr_, members_;
  std::vector<TAddressGroup> groups_;
  bool filling_ = false;
};

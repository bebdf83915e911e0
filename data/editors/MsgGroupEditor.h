#pragma once
// Message groups (MSGGROUP and their codes in MSGGROUPITEMS). A group and its codes are
// written together; deleting a group deletes its codes, so a later group with the same
// number starts empty.
#include <QString>
#include <QStringList>
#include <vector>

#include "core/records/Catalogue.h"
#include "data/editors/EditResult.h"

class TMainDM;

class TMsgGroupEditor {
 public:
  explicit TMsgGroupEditor(TMainDM& dm) : dm_(dm) {}
  TEditorResult Load(TMsgGroups* groups);  // with their codes, in id order
  // The group "Добавить" proposes: the next number and the name "Группа событий " + number.
  TEditorResult Proposed(TMsgGroup* group);
  TEditorResult Add(const TMsgGroup& group);
  TEditorResult Update(const TMsgGroup& group);  // name and the whole list of codes
  TEditorResult Delete(int32_t id);

 private:
  TEditorResult WriteItems(const TMsgGroup& group, bool insertGroup);
  TMainDM& dm_;
};

// The items dialog: all event texts 0..255 (position = code) and the group's codes.
class TMsgGroupItems {
 public:
  TMsgGroupItems(const QStringList& allTexts, const TMsgGroup& group) : all_(allTexts), group_(group) {}
  const QStringList& AllTexts() const { return all_; }
  QStringList SelectedTexts() const;
  const TMsgGroup& Group() const { return group_; }
  void SetName(const QString& name) { group_.Name = name; }
  // "<": adds the code at allIndex unless present; returns the next line to select in "Все события".
  int Select(int allIndex);
  void SelectAll();                 // "<<"
  void Remove(int selectedIndex);   // ">"
  void Clear() { group_.Items.clear(); }  // ">>"

 private:
  QStringList all_;
  TMsgGroup group_;
};

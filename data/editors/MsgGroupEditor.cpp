#include "data/editors/MsgGroupEditor.h"

#include <algorithm>

#include "data/editors/EditorSql.h"

TEditorResult TMsgGroupEditor::Load(TMsgGroups* groups) {
  return RunRead(dm_, QStringLiteral("MsgGroup"), [&](fb::Transaction& tx) {
    groups->clear();
    fb::Query q(tx, QStringLiteral("select id, name from MsgGroup order by id"));
    for (q.Open(); !q.Eof(); q.Next()) groups->push_back({{}, q.Field(1).AsString(), q.Field(0).AsInt()});
    fb::Query items(tx, QStringLiteral("select MsgId from MsgGroupItems where GroupId=:Gr"));
    for (TMsgGroup& g : *groups) {
      items.SetInt(QStringLiteral("Gr"), g.Id);
      for (items.Open(); !items.Eof(); items.Next()) g.Items.push_back(items.Field(0).AsInt());
      items.Close();
    }
  });
}

TEditorResult TMsgGroupEditor::Proposed(TMsgGroup* group) {
  return RunRead(dm_, QStringLiteral("MsgGroup"), [&](fb::Transaction& tx) {
    fb::Query q(tx, QStringLiteral("select max(Id) from MsgGroup"));
    q.Open();
    const int32_t number = (q.Eof() ? 0 : q.Field(0).AsInt()) + 1;
    *group = TMsgGroup{{}, QStringLiteral("Группа событий %1").arg(number), number};
  });
}

TEditorResult TMsgGroupEditor::WriteItems(const TMsgGroup& group, bool insertGroup) {
  return RunWrite(dm_, QStringLiteral("MsgGroup"), [&](fb::Transaction& tx) {
    fb::Query g(tx, insertGroup ? QStringLiteral("insert into MsgGroup (Id, Name) values (:Id, :Name)")
                                : QStringLiteral("update MsgGroup set Name=:Name where Id=:Id"));
    g.SetInt(QStringLiteral("Id"), group.Id).SetString(QStringLiteral("Name"), group.Name);
    g.Execute();
    // Codes left behind by a deleted group of the same number go too.
    fb::Query d(tx, QStringLiteral("delete from MsgGroupItems where GroupId=:Gr"));
    d.SetInt(QStringLiteral("Gr"), group.Id);
    d.Execute();
    fb::Query i(tx, QStringLiteral("insert into MsgGroupItems(GroupId,MsgId) values(:GroupId,:MsgId)"));
    for (int32_t code : group.Items) {
      i.SetInt(QStringLiteral("GroupId"), group.Id).SetInt(QStringLiteral("MsgId"), code);
      i.Execute();
    }
  });
}

TEditorResult TMsgGroupEditor::Add(const TMsgGroup& group) { return WriteItems(group, true); }
TEditorResult TMsgGroupEditor::Update(const TMsgGroup& group) { return WriteItems(group, false); }

TEditorResult TMsgGroupEditor::Delete(int32_t id) {
  return RunWrite(dm_, QStringLiteral("MsgGroup"), [&](fb::Transaction& tx) {
    for (const char* sql : {"delete from MsgGroupItems where GroupId=:Id", "delete from MsgGroup where Id=:Id"}) {
      fb::Query q(tx, QString::fromLatin1(sql));
      q.SetInt(QStringLiteral("Id"), id);
      q.Execute();
    }
  });
}

QStringList TMsgGroupItems::SelectedTexts() const {
  QStringList out;
  for (int32_t code : group_.Items) out << (code >= 0 && code < all_.size() ? all_[code] : QString::number(code));
  return out;
}

int TMsgGroupItems::Select(int allIndex) {
  if (allIndex < 0 || allIndex >= all_.size()) return allIndex;
  if (std::find(group_.Items.begin(), group_.Items.end(), allIndex) == group_.Items.end())
    group_.Items.push_back(allIndex);
  return std::min<int>(allIndex + 1, int(all_.size()) - 1);
}

void TMsgGroupItems::SelectAll() {
  group_.Items.clear();
  for (int c = 0; c < all_.size() && c <= 255; ++c) group_.Items.push_back(c);
}

void TMsgGroupItems::Remove(int selectedIndex) {
  if (selectedIndex >= 0 && selectedIndex < int(group_.Items.size()))
    group_.Items.erase(group_.Items.begin() + selectedIndex);
}

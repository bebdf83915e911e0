#include "data/editors/MsgGroupEditor.h"

#include <algorithm>

#include "data/editors/EditorSql.h"

TEditorResult TMsgGroupEditor::Load(TMsgGroups* groups) {
  return RunRead(dm_, QStringLiteral("MsgGroup"), [&](fb::Transaction& tx) {
    groups->clear();
    fb::Query q(tx, QStringLiteral("select id, name from MsgGroup order by id"));
    for (q.open(); !q.eof(); q.next()) groups->push_back({{}, q.field(1).asString(), q.field(0).asInt()});
    fb::Query items(tx, QStringLiteral("select MsgId from MsgGroupItems where GroupId=:Gr"));
    for (TMsgGroup& g : *groups) {
      items.setInt(QStringLiteral("Gr"), g.Id);
      for (items.open(); !items.eof(); items.next()) g.Items.push_back(items.field(0).asInt());
      items.close();
    }
  });
}

TEditorResult TMsgGroupEditor::Proposed(TMsgGroup* group) {
  return RunRead(dm_, QStringLiteral("MsgGroup"), [&](fb::Transaction& tx) {
    fb::Query q(tx, QStringLiteral("select max(Id) from MsgGroup"));
    q.open();
    const int32_t number = (q.eof() ? 0 : q.field(0).asInt()) + 1;
    *group = TMsgGroup{{}, QStringLiteral("Группа событий %1").arg(number), number};
  });
}

TEditorResult TMsgGroupEditor::writeItems(const TMsgGroup& group, bool insertGroup) {
  return RunWrite(dm_, QStringLiteral("MsgGroup"), [&](fb::Transaction& tx) {
    fb::Query g(tx, insertGroup ? QStringLiteral("insert into MsgGroup (Id, Name) values (:Id, :Name)")
                                : QStringLiteral("update MsgGroup set Name=:Name where Id=:Id"));
    g.setInt(QStringLiteral("Id"), group.Id).setString(QStringLiteral("Name"), group.Name);
    g.execute();
    // Codes left behind by a deleted group of the same number go too.
    fb::Query d(tx, QStringLiteral("delete from MsgGroupItems where GroupId=:Gr"));
    d.setInt(QStringLiteral("Gr"), group.Id);
    d.execute();
    fb::Query i(tx, QStringLiteral("insert into MsgGroupItems(GroupId,MsgId) values(:GroupId,:MsgId)"));
    for (int32_t code : group.Items) {
      i.setInt(QStringLiteral("GroupId"), group.Id).setInt(QStringLiteral("MsgId"), code);
      i.execute();
    }
  });
}

TEditorResult TMsgGroupEditor::Add(const TMsgGroup& group) { return writeItems(group, true); }
TEditorResult TMsgGroupEditor::Update(const TMsgGroup& group) { return writeItems(group, false); }

TEditorResult TMsgGroupEditor::Delete(int32_t id) {
  return RunWrite(dm_, QStringLiteral("MsgGroup"), [&](fb::Transaction& tx) {
    for (const char* sql : {"delete from MsgGroupItems where GroupId=:Id", "delete from MsgGroup where Id=:Id"}) {
      fb::Query q(tx, QString::fromLatin1(sql));
      q.setInt(QStringLiteral("Id"), id);
      q.execute();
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

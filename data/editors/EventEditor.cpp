#include "data/editors/EventEditor.h"

#include "data/editors/EditorSql.h"

TEditorResult TEventEditor::Load() {
  return RunRead(dm_, QStringLiteral("Msgs"), [&](fb::Transaction& tx) {
    loaded_.clear();
    fb::Query q(tx, QStringLiteral("select name, code, EventActive from msgs where code >= 0 and code <= 255 "
                                   "order by code"));
    for (q.open(); !q.eof(); q.next())
      loaded_.push_back({q.field(1).asInt(), q.field(0).asString(),
                         q.field(2).isNull() || q.field(2).asInt() == 1});
    Rows = loaded_;
  });
}

int TEventEditor::ChangedRows() const {
  int n = 0;
  for (size_t i = 0; i < Rows.size() && i < loaded_.size(); ++i)
    if (Rows[i].Name != loaded_[i].Name || Rows[i].Active != loaded_[i].Active) ++n;
  return n;
}

TEditorResult TEventEditor::Save() {
  const TEditorResult r = RunWrite(dm_, QStringLiteral("Msgs"), [&](fb::Transaction& tx) {
    fb::Query q(tx, QStringLiteral("update msgs set EventActive=:EventActive, Name=:Name where code=:old_code"));
    for (size_t i = 0; i < Rows.size() && i < loaded_.size(); ++i) {
      if (Rows[i].Name == loaded_[i].Name && Rows[i].Active == loaded_[i].Active) continue;
      q.setInt(QStringLiteral("EventActive"), Rows[i].Active ? 1 : 0);
      q.setString(QStringLiteral("Name"), Rows[i].Name);
      q.setInt(QStringLiteral("old_code"), loaded_[i].Code);
      q.execute();
    }
  });
  if (r.ok()) loaded_ = Rows;
  return r;
}

#include "data/editors/EventEditor.h"

#include "data/editors/EditorSql.h"

TEditorResult TEventEditor::Load() {
  return RunRead(dm_, QStringLiteral("Msgs"), [&](fb::Transaction& tx) {
    loaded_.clear();
    fb::Query q(tx, QStringLiteral("select name, code, EventActive from msgs where code >= 0 and code <= 255 "
                                   "order by code"));
    for (q.Open(); !q.Eof(); q.Next())
      loaded_.push_back({q.Field(1).AsInt(), q.Field(0).AsString(),
                         q.Field(2).IsNull() || q.Field(2).AsInt() == 1});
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
      q.SetInt(QStringLiteral("EventActive"), Rows[i].Active ? 1 : 0);
      q.SetString(QStringLiteral("Name"), Rows[i].Name);
      q.SetInt(QStringLiteral("old_code"), loaded_[i].Code);
      q.Execute();
    }
  });
  if (r.Ok()) loaded_ = Rows;
  return r;
}

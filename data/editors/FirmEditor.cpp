#include "data/editors/FirmEditor.h"

#include "data/db/MainData.h"
#include "data/editors/EditorSql.h"

TEditorResult TFirmEditor::Load(std::vector<TFirmRow>* rows) {
  return RunRead(dm_, QStringLiteral("Firms"), [&](fb::Transaction& tx) {
    rows->clear();
    fb::Query q(tx, QStringLiteral("select id, name, address, inn from firms order by name, id"));
    for (q.Open(); !q.Eof(); q.Next())
      rows->push_back({q.Field(0).AsInt(), q.Field(1).AsString(), q.Field(2).AsString(), q.Field(3).AsString()});
  });
}

TEditorResult TFirmEditor::Add(TFirmRow* row) {
  return RunWrite(dm_, QStringLiteral("Firms"), [&](fb::Transaction& tx) {
    row->Id = dm_.NewKey();
    fb::Query q(tx, QStringLiteral("insert into firms (id, name, address, inn) values (:id, :name, :address, :inn)"));
    q.SetInt(QStringLiteral("id"), row->Id).SetString(QStringLiteral("name"), row->Name);
    q.SetString(QStringLiteral("address"), row->Address).SetString(QStringLiteral("inn"), row->Inn);
    q.Execute();
  });
}

TEditorResult TFirmEditor::Update(const TFirmRow& row) {
  return RunWrite(dm_, QStringLiteral("Firms"), [&](fb::Transaction& tx) {
    fb::Query q(tx, QStringLiteral("update firms set name=:name, address=:address, inn=:inn where id=:id"));
    q.SetInt(QStringLiteral("id"), row.Id).SetString(QStringLiteral("name"), row.Name);
    q.SetString(QStringLiteral("address"), row.Address).SetString(QStringLiteral("inn"), row.Inn);
    q.Execute();
  });
}

TEditorResult TFirmEditor::Delete(int32_t id) {
  TEditorResult r = RunWrite(dm_, QStringLiteral("Firms"), [&](fb::Transaction& tx) {
    fb::Query q(tx, QStringLiteral("delete from firms where id=:id"));
    q.SetInt(QStringLiteral("id"), id);
    q.Execute();
  });
  if (!r.Ok()) r.Error = TMainDM::FirmDeleteErrorText();
  return r;
}

#include "data/editors/FirmEditor.h"

#include "data/db/MainData.h"
#include "data/editors/EditorSql.h"

TEditorResult TFirmEditor::Load(std::vector<TFirmRow>* rows) {
  return RunRead(dm_, QStringLiteral("Firms"), [&](fb::Transaction& tx) {
    rows->clear();
    fb::Query q(tx, QStringLiteral("select id, name, address, inn from firms order by name, id"));
    for (q.open(); !q.eof(); q.next())
      rows->push_back({q.field(0).asInt(), q.field(1).asString(), q.field(2).asString(), q.field(3).asString()});
  });
}

TEditorResult TFirmEditor::Add(TFirmRow* row) {
  return RunWrite(dm_, QStringLiteral("Firms"), [&](fb::Transaction& tx) {
    row->Id = dm_.NewKey();
    fb::Query q(tx, QStringLiteral("insert into firms (id, name, address, inn) values (:id, :name, :address, :inn)"));
    q.setInt(QStringLiteral("id"), row->Id).setString(QStringLiteral("name"), row->Name);
    q.setString(QStringLiteral("address"), row->Address).setString(QStringLiteral("inn"), row->Inn);
    q.execute();
  });
}

TEditorResult TFirmEditor::Update(const TFirmRow& row) {
  return RunWrite(dm_, QStringLiteral("Firms"), [&](fb::Transaction& tx) {
    fb::Query q(tx, QStringLiteral("update firms set name=:name, address=:address, inn=:inn where id=:id"));
    q.setInt(QStringLiteral("id"), row.Id).setString(QStringLiteral("name"), row.Name);
    q.setString(QStringLiteral("address"), row.Address).setString(QStringLiteral("inn"), row.Inn);
    q.execute();
  });
}

TEditorResult TFirmEditor::Delete(int32_t id) {
  TEditorResult r = RunWrite(dm_, QStringLiteral("Firms"), [&](fb::Transaction& tx) {
    fb::Query q(tx, QStringLiteral("delete from firms where id=:id"));
    q.setInt(QStringLiteral("id"), id);
    q.execute();
  });
  if (!r.ok()) r.Error = TMainDM::FirmDeleteErrorText();
  return r;
}

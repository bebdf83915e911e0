#include "data/editors/RetransmitterFilter.h"

#include "data/editors/EditorSql.h"

TEditorResult TRetransmitterFilter::Load(std::vector<TRetransmitterRow>* rows) {
  TEditorResult r = RunWrite(dm_, QStringLiteral("Retransmitters"), [&](fb::Transaction& tx) {
    fb::Query c(tx, QStringLiteral("select count(*) from RETRANSMITTERS"));
    c.open();
    if (c.field(0).asInt() > 0) return;
    c.close();
    fb::Query i(tx, QStringLiteral("insert into RETRANSMITTERS (RETRANSNO, ISENABLE) values (:No, 1)"));
    for (int no = 0; no <= 255; ++no) {
      i.setInt(QStringLiteral("No"), no);
      i.execute();
    }
  });
  if (!r.ok()) return r;
  return RunRead(dm_, QStringLiteral("Retransmitters"), [&](fb::Transaction& tx) {
    rows->clear();
    fb::Query q(tx, QStringLiteral("select RETRANSNO, ISENABLE from RETRANSMITTERS order by RETRANSNO"));
    for (q.open(); !q.eof(); q.next()) rows->push_back({q.field(0).asInt(), q.field(1).asInt() == 1});
  });
}

TEditorResult TRetransmitterFilter::SetEnabled(int32_t no, bool enabled) {
  return RunWrite(dm_, QStringLiteral("Retransmitters"), [&](fb::Transaction& tx) {
    fb::Query q(tx, QStringLiteral("update RETRANSMITTERS set ISENABLE = :ISENABLE where RETRANSNO = :OLD_RETRANSNO"));
    q.setInt(QStringLiteral("ISENABLE"), enabled ? 1 : 0).setInt(QStringLiteral("OLD_RETRANSNO"), no);
    q.execute();
  });
}

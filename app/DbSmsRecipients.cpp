#include "app/DbSmsRecipients.h"

#include "core/errors/ErrorSink.h"
#include "data/db/MainData.h"

namespace {

// Rows of (key, NAME, SMSADDR) in order; consecutive rows of one key make one recipient.
std::vector<TSmsRecipient> Read(TMainDM& dm, const QString& sql, const QString& operation) {
  std::vector<TSmsRecipient> out;
  fb::Transaction& tx = dm.TransAddrDict;
  try {
    fb::Query q(tx, sql);
    int32_t lastKey = 0;
    for (q.open(); !q.eof(); q.next()) {
      const int32_t key = q.field(0).asInt();
      const QString name = q.field(QStringLiteral("NAME")).asString();
      const QString phone = q.field(QStringLiteral("SMSADDR")).asString().trimmed();
      if (out.empty() || key != lastKey) out.push_back({name, {}});
      lastKey = key;
      if (!phone.isEmpty()) out.back().Phones << phone;
    }
    q.close();
    tx.commit();
  } catch (const std::exception& e) {
    tx.rollback();
    const QString text = ExceptText(operation, QString::fromUtf8(e.what()));
    dm.Log(text);
    if (dm.Errors) dm.Errors->ReportError(QStringLiteral("Адресная книга"), text);
    return {};
  }
  return out;
}

}  // namespace

std::vector<TSmsRecipient> TDbSmsRecipients::Addresses() const {
  return Read(dm_, QStringLiteral("select Id, Name, SmsAddr from AddrDict order by Name, Id"),
              QStringLiteral("Addresses"));
}

std::vector<TSmsRecipient> TDbSmsRecipients::Groups() const {
  return Read(dm_,
              QStringLiteral("select g.GroupId, g.Name, d.SmsAddr from AddrGroup g "
                             "join AddrGrMembers m on m.GrId = g.GroupId join AddrDict d on d.Id = m.AddrId "
                             "order by g.Name, g.GroupId, d.Name"),
              QStringLiteral("AddressGroups"));
}

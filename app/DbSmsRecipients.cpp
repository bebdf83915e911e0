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
    for (q.Open(); !q.Eof(); q.Next()) {
      const int32_t key = q.Field(0).AsInt();
      const QString name = q.Field(QStringLiteral("NAME")).AsString();
      const QString phone = q.Field(QStringLiteral("SMSADDR")).AsString().trimmed();
      if (out.empty() || key != lastKey) out.push_back({name, {}});
      lastKey = key;
      if (!phone.isEmpty()) out.back().Phones << phone;
    }
    q.Close();
    tx.Commit();
  } catch (const std::exception& e) {
    tx.Rollback();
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

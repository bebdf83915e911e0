#include "data/objectlog/ObjectLog.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <optional>

#include "data/db/MainData.h"
#include "data/fb/Fb.h"
#include "data/fb/ReadAside.h"
#include "data/store/StoreMarks.h"
#include "platform/clock/Clock.h"

namespace {

const QString kSelect = QStringLiteral("select * from ObjectLog\nwhere MsgDate>=:Since and MsgDate<=:Till\norder by msgdate");

// A read stopped on request (TLogSources::Cancel).
struct TReadCancelled {};

void readQuery(fb::Query& q, TDeviceMsgs& list, TDateTime since, TDateTime till, const TLogSources* src = nullptr) {
  try {
    q.SetDateTime(QStringLiteral("Since"), since).SetDateTime(QStringLiteral("Till"), till);
    q.Open();
    // The columns are looked up once: a day of a big console's log is many rows.
    const fb::Field date = q.Field(QStringLiteral("MsgDate")), object = q.Field(QStringLiteral("Object_Id")),
                    code = q.Field(QStringLiteral("Msg_Id")), oper = q.Field(QStringLiteral("Oper_Id"));
    for (size_t n = 1; !q.Eof(); q.Next(), ++n) {
      TDeviceMsg m;
      m.MsgDate = date.AsDateTime();
      m.ObjCode = object.AsInt();
      m.MsgCode = code.AsInt();
      m.OperId = oper.AsInt();
      list.push_back(m);
      if (src && n % 4096 == 0) {
        if (src->Cancel && src->Cancel->load()) throw TReadCancelled{};
        if (src->Progress) src->Progress(qint64(list.size()));
      }
    }
  } catch (...) {
    q.Close();
    throw;  // the caller logs it and records the failure
  }
  q.Close();
}

// A day file's records within [since, till]; the journal numbers in their reserved bytes go to
// *tags when given.
void readDayFile(const TLogSources& src, TDateTime day, TDeviceMsgs& list, TDateTime since, TDateTime till,
                 QString* error, QSet<uint32_t>* tags) {
  QFile f(DayFileName(src.ProgramFolder, day));
  if (!f.exists()) return;
  if (!f.open(QIODevice::ReadOnly)) {
    src.Log(QStringLiteral("Read simple dat file except ") + dt::formatTime(Now()));
    if (error && error->isEmpty()) *error = QStringLiteral("%1: %2").arg(f.fileName(), f.errorString());
    return;
  }
  const QByteArray data = f.readAll();
  for (qsizetype at = 0; at + kDayRecordSize <= data.size(); at += kDayRecordSize) {
    const TDeviceMsg m = DecodeDayRecord(data.constData() + at);
    if (m.MsgDate >= since && m.MsgDate <= till) list.push_back(m);
    if (tags) tags->insert(DayRecordTag(data.constData() + at));
  }
}

}  // namespace

bool WriteObjectLog(TMainDM& dm, const TDeviceMsg& m, bool withOper, bool withObject) {
  const int type = dm.Settings.LogType;
  if (type < 1 || type > 3) {
    // A stored LogType the program does not know: nothing is kept; said once per run.
    if (!dm.UnknownLogTypeLogged) {
      dm.UnknownLogTypeLogged = true;
      dm.Log(ExceptText(QStringLiteral("WriteObjectLog"), QStringLiteral("unknown LogType %1: events are not logged").arg(type)));
      dm.MessageBox(TBoxKind::Error, QStringLiteral("Журнал событий"),
                    QStringLiteral("Неизвестный способ хранения журнала (LogType = %1): события не записываются").arg(type));
    }
    return false;
  }
  // The store keeps it in the journal at once and writes it to its place behind the event path.
  return dm.Store.Append(TStoreRecord::LogRow(TLogTarget(type), m, withOper, withObject)) != 0;
}

bool LogOperatorEvent(TMainDM& dm, int32_t oper, int32_t code, std::optional<int32_t> object, TDateTime time) {
  TDeviceMsg m;
  m.MsgDate = time;
  m.MsgCode = code;
  m.OperId = oper;
  m.ObjCode = object.value_or(0);
  return WriteObjectLog(dm, m, true, object.has_value());
}

bool LogProgramEvent(TMainDM& dm, int32_t code, TDateTime time) {
  return LogOperatorEvent(dm, 0, code, std::nullopt, time);
}

bool LogChiefEvent(TMainDM& dm, int32_t code, std::optional<int32_t> object, TDateTime time) {
  return LogOperatorEvent(dm, -1, code, object, time);
}

namespace {

void noteFailure(QString* error, const QString& text) {
  if (error && error->isEmpty()) *error = text;
}

void logCommonFailure(const std::function<void(const QString&)>& log, const QString& text) {
  log(QStringLiteral("Exception in GetObjectLog_ ") + dt::formatDateTime(Now()) + u' ' + text);
}

// Which of the journal's waiting rows belong to a source: the place each is written to (rows of
// the external log database go to the main one once that database failed for the run).
bool InMainDatabase(const TEventStore::TPendingRow& r, bool extFailed) {
  return r.Target == TLogTarget::MainDatabase || (extFailed && r.Target == TLogTarget::ExternalDatabase);
}

// Adds the waiting rows that `take` accepts to list[from..], which is in date order, keeping
// date order (a waiting row goes after stored rows of the same time).
template <class Take>
void MergePending(TDeviceMsgs& list, size_t from, const std::vector<TEventStore::TPendingRow>& pending, Take take) {
  TDeviceMsgs add;
  for (const TEventStore::TPendingRow& r : pending)
    if (take(r)) add.push_back(r.Msg);
  if (add.empty()) return;
  auto byDate = [](const TDeviceMsg& a, const TDeviceMsg& b) { return a.MsgDate < b.MsgDate; };
  std::stable_sort(add.begin(), add.end(), byDate);
  const size_t middle = list.size();
  list.insert(list.end(), add.begin(), add.end());
  std::inplace_merge(list.begin() + qsizetype(from), list.begin() + qsizetype(middle), list.end(), byDate);
}

// The rows of one database and this journal's mark there, in one snapshot: the rows after
// the mark are the ones the read does not see yet.
uint64_t ReadWithMark(fb::Transaction& tx, const QString& journalId, uint64_t floor, TDeviceMsgs& list,
                      TDateTime since, TDateTime till, const TLogSources* src = nullptr) {
  const uint64_t mark = store::ReadMark(tx, journalId).value_or(floor);
  fb::Query q(tx, kSelect);
  readQuery(q, list, since, till, src);
  return mark;
}

// The main database's part.
void readCommon(const TLogSources& src, TDeviceMsgs& list, TDateTime since, TDateTime till, QString* error) {
  // While the journal is pinned no record after the mark read below can be deleted.
  TEventJournal::TPin pin(src.Store.Journal());
  const size_t from = list.size();
  uint64_t mark = src.Store.CommittedFloor();
  try {
    fb::Transaction tx(src.Main, fb::TxMode::Snapshot);
    mark = ReadWithMark(tx, src.Store.JournalId(), src.Store.CommittedFloor(), list, since, till, &src);
    tx.Commit();
  } catch (const TReadCancelled&) {
    throw;
  } catch (const std::exception& e) {
    logCommonFailure(src.Log, QString::fromUtf8(e.what()));
    noteFailure(error, QString::fromUtf8(e.what()));
  }
  const bool extFailed = src.Store.Writer().Status().ExternalFailed;
  MergePending(list, from, src.Store.PendingLogRows(mark, since, till),
               [&](const TEventStore::TPendingRow& r) { return InMainDatabase(r, extFailed); });
}

// The external log database and the day files, appended in that order.
void readOthers(const TLogSources& src, TDeviceMsgs& list, TDateTime since, TDateTime till, QString* error) {
  const TSettings& s = src.Settings;
  // Rows up to here are in their place, wherever that is.
  const uint64_t stored = src.Store.Writer().Committed();
  if (s.ReadLogExternal) {
    TEventJournal::TPin pin(src.Store.Journal());
    const size_t from = list.size();
    uint64_t mark = stored;
    try {
      fb::Transaction tx(src.External(), fb::TxMode::Snapshot);
      mark = std::max(stored, ReadWithMark(tx, src.Store.JournalId(), 0, list, since, till, &src));
      tx.Commit();
    } catch (const TReadCancelled&) {
      throw;
    } catch (const std::exception& e) {
      src.Log(QStringLiteral("Exception in GetObjectLog_ReadExternal ") + dt::formatDateTime(Now()) + u' ' +
              QString::fromUtf8(e.what()));
      noteFailure(error, QString::fromUtf8(e.what()));
    }
    if (!src.Store.Writer().Status().ExternalFailed)
      MergePending(list, from, src.Store.PendingLogRows(mark, since, till),
                   [](const TEventStore::TPendingRow& r) { return r.Target == TLogTarget::ExternalDatabase; });
  }
  if (s.ReadLogFiles) {
    // The waiting rows first: one the writer puts in its file meanwhile is found there by its
    // number and not added twice.
    const std::vector<TEventStore::TPendingRow> pending = src.Store.PendingLogRows(stored, since, till);
    QSet<uint32_t> tags;
    TDateTime d = dt::dateOf(since);
    while (till > d + 1) {
      readDayFile(src, d, list, since, d + 1, error, &tags);
      since = d + 1;
      d = d + 1;
      if (src.Cancel && src.Cancel->load()) throw TReadCancelled{};
    }
    readDayFile(src, d, list, since, till, error, &tags);
    TDeviceMsgs waiting;
    MergePending(waiting, 0, pending, [&](const TEventStore::TPendingRow& r) {
      return r.Target == TLogTarget::DayFiles && !tags.contains(uint32_t(r.Seq));
    });
    // Day files are in the order written; the waiting rows come after them.
    list.insert(list.end(), waiting.begin(), waiting.end());
  }
}

TLogSources SourcesOf(TMainDM& dm) {
  TLogSources src{dm.InternalDatabase, dm.Store, dm.Settings};
  src.External = [&dm]() -> fb::Database& {
    dm.OpenExtLog();
    return dm.ibExtLog;
  };
  src.ProgramFolder = dm.ProgramFolder;
  src.Log = [&dm](const QString& t) { dm.Log(t); };
  return src;
}

}  // namespace

bool ReadObjectLog(const TLogSources& src, TDeviceMsgs& list, TDateTime since, TDateTime till, QString* error) {
  list.clear();
  try {
    if (src.Settings.ReadLogCommon) readCommon(src, list, since, till, error);
    readOthers(src, list, since, till, error);
  } catch (const TReadCancelled&) {
    list.clear();
    return false;
  }
  return true;
}

void ReadObjectLog(TMainDM& dm, TDeviceMsgs& list, TDateTime since, TDateTime till, QString* error) {
  ReadObjectLog(SourcesOf(dm), list, since, till, error);
}

qint64 CountObjectLog(const TLogSources& src, TDateTime since, TDateTime till) {
  // The rows still waiting for the databases that are read count too: during an outage they
  // may be most of the period. One stored meanwhile may be counted twice; this is an estimate.
  qint64 n = 0;
  const bool extFailed = src.Store.Writer().Status().ExternalFailed;
  for (const TEventStore::TPendingRow& r : src.Store.PendingLogRows(src.Store.Writer().Committed(), since, till)) {
    const bool main = InMainDatabase(r, extFailed);
    if ((main && src.Settings.ReadLogCommon) ||
        (!main && r.Target == TLogTarget::ExternalDatabase && src.Settings.ReadLogExternal))
      ++n;
  }
  auto count = [&](fb::Database& db) {
    fb::Transaction tx(db, fb::TxMode::Snapshot);
    fb::Query q(tx, QStringLiteral("select count(*) from ObjectLog where MsgDate>=:Since and MsgDate<=:Till"));
    q.SetDateTime(QStringLiteral("Since"), since).SetDateTime(QStringLiteral("Till"), till);
    q.Open();
    n += q.Field(0).AsInt64();
    q.Close();
    tx.Commit();
  };
  if (src.Settings.ReadLogCommon) count(src.Main);
  if (src.Settings.ReadLogExternal) count(src.External());
  return n;
}

struct TObjectLogReadAhead::TState {
  TDeviceMsgs Common;
  QString CommonError;
  uint64_t Mark = 0;
  std::optional<TEventJournal::TPin> Pin;
  std::optional<fb::ReadAside> Aside;  // last: done before what it fills is destroyed
};

TObjectLogReadAhead::TObjectLogReadAhead(TMainDM& dm, TDateTime since, TDateTime till)
    : dm_(dm), since_(since), till_(till), state_(std::make_unique<TState>()) {
  if (!dm.Settings.ReadLogCommon) return;
  TState* st = state_.get();
  st->Pin.emplace(dm.Store.Journal());
  st->Mark = dm.Store.CommittedFloor();
  const QString journalId = dm.Store.JournalId();
  const uint64_t floor = st->Mark;
  st->Aside.emplace(
      dm.InternalDatabase,
      [st, since, till, journalId, floor](fb::Transaction& tx) {
        try {
          st->Mark = ReadWithMark(tx, journalId, floor, st->Common, since, till);
        } catch (const std::exception& e) {
          st->CommonError = QString::fromUtf8(e.what());
        }
      },
      fb::TxMode::Snapshot);
  if (!st->Aside->AttachError().isEmpty())
    dm.Log(QStringLiteral("GetObjectLog_: no second connection, the log is read after the cards: ") +
           st->Aside->AttachError());
}

TObjectLogReadAhead::~TObjectLogReadAhead() = default;

TDeviceMsgs TObjectLogReadAhead::Take(QString* error) {
  if (state_->Aside) {
    fb::Transaction fallback(dm_.InternalDatabase, fb::TxMode::Snapshot);
    state_->Aside->Wait(&fallback);
    fallback.Rollback();
    if (!state_->CommonError.isEmpty()) {
      logCommonFailure([this](const QString& t) { dm_.Log(t); }, state_->CommonError);
      noteFailure(error, state_->CommonError);
    }
    const bool extFailed = dm_.Store.Writer().Status().ExternalFailed;
    MergePending(state_->Common, 0, dm_.Store.PendingLogRows(state_->Mark, since_, till_),
                 [&](const TEventStore::TPendingRow& r) { return InMainDatabase(r, extFailed); });
    state_->Pin.reset();
  }
  TDeviceMsgs list = std::move(state_->Common);
  readOthers(SourcesOf(dm_), list, since_, till_, error);
  return list;
}

bool DeleteOldLog(TMainDM& dm, TDateTime date) {
  // Rows of those days still on their way to the database are deleted with the rest.
  if (!dm.WaitLogStored(std::chrono::seconds(5))) {
    dm.Log(ExceptText(QStringLiteral("DeleteOldLog"), QStringLiteral("the journal is not yet stored in the database")));
    return false;
  }
  try {
    fb::Query q(dm.SelForUpdTransaction, QStringLiteral("delete from objectlog where msgdate<=:d"));
    q.SetDateTime(QStringLiteral("d"), dt::dateOf(date) + 1);
    q.Execute();
  } catch (const std::exception& e) {
    dm.Log(ExceptText(QStringLiteral("DeleteOldLog"), QString::fromUtf8(e.what())));
    return false;
  }
  try {
    dm.SelForUpdTransaction.CommitAndRestart();
  } catch (const std::exception& e) {
    // An uncommitted delete is not a success.
    dm.Log(ExceptText(QStringLiteral("DeleteOldLog"), QString::fromUtf8(e.what())));
    dm.SelForUpdTransaction.Rollback();
    return false;
  }
  return true;
}

bool RunDeleteOldLog(TMainDM& dm, TDateTime date) {
  const bool ok = DeleteOldLog(dm, dt::dateOf(date));
  if (ok)
    dm.MessageBox(TBoxKind::Information, QString(), QStringLiteral("Операция успешно завершена"));
  else
    dm.MessageBox(TBoxKind::Error, QString(), QStringLiteral("Неуспешное завершение операции"));
  return ok;
}

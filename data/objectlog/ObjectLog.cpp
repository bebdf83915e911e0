#include "data/objectlog/ObjectLog.h"

#include <QFile>
#include <QtEndian>
#include <cstring>
#include <optional>

#include "data/db/MainData.h"
#include "data/fb/Fb.h"
#include "data/fb/ReadAside.h"
#include "platform/clock/Clock.h"
#include "platform/paths/ProgramFolder.h"

namespace {

const QString kInsert = QStringLiteral("insert into ObjectLog(MsgDate, Object_Id, Msg_Id, Oper_Id) \nvalues (:MD,:O,:M, :Op)");
const QString kSelect = QStringLiteral("select * from ObjectLog\nwhere MsgDate>=:Since and MsgDate<=:Till\norder by msgdate");

void bindRecord(fb::Query& q, const TDeviceMsg& m, bool withOper, bool withObject) {
  q.SetDateTime(QStringLiteral("MD"), m.MsgDate);
  if (withObject)
    q.SetInt(QStringLiteral("O"), m.ObjCode);
  else
    q.SetNull(QStringLiteral("O"));
  q.SetInt(QStringLiteral("M"), m.MsgCode);
  if (withOper)
    q.SetInt(QStringLiteral("Op"), m.OperId);
  else
    q.SetNull(QStringLiteral("Op"));
}

void insertMain(TMainDM& dm, const TDeviceMsg& m, bool withOper, bool withObject) {
  if (!dm.InternalDatabase.IsOpen()) throw fb::Error(QStringLiteral("Database is not connected"));
  if (!dm.QObjectLog) dm.QObjectLog = std::make_unique<fb::Query>(dm.LogTransaction, kInsert);
  bindRecord(*dm.QObjectLog, m, withOper, withObject);
  dm.QObjectLog->Execute();
  const TDateTime now = Now();
  if (dm.LogOldestUncommitted == 0) dm.LogOldestUncommitted = now;
  // Bounded loss: steady traffic never holds a record uncommitted for more than a second.
  if (ElapsedAtLeast(dm.LogOldestUncommitted, now, 1)) dm.CommitLog();
  dm.ScheduleLogCommit();
}

void insertExternal(TMainDM& dm, const TDeviceMsg& m, bool withOper, bool withObject) {
  dm.OpenExtLog();
  if (!dm.ibqExtObjectLog) dm.ibqExtObjectLog = std::make_unique<fb::Query>(dm.IBExtTransaction, kInsert);
  bindRecord(*dm.ibqExtObjectLog, m, withOper, withObject);
  dm.ibqExtObjectLog->Execute();
  dm.ExtLastUse = Now();
  dm.ScheduleLogCommit();
}

bool appendDayFile(const TMainDM& dm, const TDeviceMsg& m, bool withOper, bool withObject) {
  QFile f(DayFileName(dm.ProgramFolder, m.MsgDate));
  const QByteArray record = EncodeDayRecord(m, withOper, withObject);
  if (!f.open(QIODevice::ReadWrite) || !f.seek(f.size()) || f.write(record) != record.size() || !f.flush()) {
    dm.Log(QStringLiteral("Write simple dat file except ") + dt::formatTime(Now()) + u' ' + f.errorString());
    return false;
  }
  return true;
}

void readQuery(fb::Query& q, TDeviceMsgs& list, TDateTime since, TDateTime till) {
  try {
    q.SetDateTime(QStringLiteral("Since"), since).SetDateTime(QStringLiteral("Till"), till);
    q.Open();
    // The columns are looked up once: a day of a big console's log is many rows.
    const fb::Field date = q.Field(QStringLiteral("MsgDate")), object = q.Field(QStringLiteral("Object_Id")),
                    code = q.Field(QStringLiteral("Msg_Id")), oper = q.Field(QStringLiteral("Oper_Id"));
    for (; !q.Eof(); q.Next()) {
      TDeviceMsg m;
      m.MsgDate = date.AsDateTime();
      m.ObjCode = object.AsInt();
      m.MsgCode = code.AsInt();
      m.OperId = oper.AsInt();
      list.push_back(m);
    }
  } catch (...) {
    q.Close();
    throw;  // the caller logs it and records the failure
  }
  q.Close();
}

void readDayFile(const TMainDM& dm, TDateTime day, TDeviceMsgs& list, TDateTime since, TDateTime till, QString* error) {
  QFile f(DayFileName(dm.ProgramFolder, day));
  if (!f.exists()) return;
  if (!f.open(QIODevice::ReadOnly)) {
    dm.Log(QStringLiteral("Read simple dat file except ") + dt::formatTime(Now()));
    if (error && error->isEmpty()) *error = QStringLiteral("%1: %2").arg(f.fileName(), f.errorString());
    return;
  }
  const QByteArray data = f.readAll();
  for (qsizetype at = 0; at + kDayRecordSize <= data.size(); at += kDayRecordSize) {
    const TDeviceMsg m = DecodeDayRecord(data.constData() + at);
    if (m.MsgDate >= since && m.MsgDate <= till) list.push_back(m);
  }
}

}  // namespace

QByteArray EncodeDayRecord(const TDeviceMsg& m, bool withOper, bool withObject) {
  char b[kDayRecordSize] = {};
  qToLittleEndian<double>(m.MsgDate, b);
  qToLittleEndian<qint32>(withObject ? m.ObjCode : 0, b + 8);
  qToLittleEndian<qint32>(m.MsgCode, b + 12);
  qToLittleEndian<qint32>(withOper ? m.OperId : 0, b + 16);
  return QByteArray(b, kDayRecordSize);
}

TDeviceMsg DecodeDayRecord(const char* bytes) {
  TDeviceMsg m;
  m.MsgDate = qFromLittleEndian<double>(bytes);
  m.ObjCode = qFromLittleEndian<qint32>(bytes + 8);
  m.MsgCode = qFromLittleEndian<qint32>(bytes + 12);
  m.OperId = qFromLittleEndian<qint32>(bytes + 16);
  return m;
}

QString DayFileName(const QString& programFolder, TDateTime date) {
  return FolderPath(programFolder, QStringLiteral("log/") +
                                       dt::format(dt::dateOf(date), QStringLiteral("ddMMyy")) +
                                       QStringLiteral(".dat"));
}

bool WriteObjectLog(TMainDM& dm, const TDeviceMsg& m, bool withOper, bool withObject) {
  int type = dm.Settings.LogType;
  if (type == 2 && dm.ExtLogFailed) type = 1;
  if (type == 3) return appendDayFile(dm, m, withOper, withObject);
  if (type != 1 && type != 2) {
    // A stored LogType the program does not know: nothing is kept; said once per run.
    if (!dm.UnknownLogTypeLogged) {
      dm.UnknownLogTypeLogged = true;
      dm.Log(ExceptText(QStringLiteral("WriteObjectLog"), QStringLiteral("unknown LogType %1: events are not logged").arg(type)));
    }
    return false;
  }
  try {
    if (type == 1)
      insertMain(dm, m, withOper, withObject);
    else
      insertExternal(dm, m, withOper, withObject);
    return true;
  } catch (const std::exception& e) {
    if (type == 2) {
      dm.ExtLogFailed = true;
      dm.MessageBox(TBoxKind::Error, QString(),
                     QStringLiteral("Не удалась запись во внешний журнал: ") + QString::fromUtf8(e.what()) +
                         QStringLiteral(" Сообщение записывается в основную базу"));
      try {
        insertMain(dm, m, withOper, withObject);
      } catch (const std::exception& e2) {
        dm.Log(ExceptText(QStringLiteral("WriteObjectLog"), QString::fromUtf8(e2.what())));
      }
    } else {
      dm.Log(ExceptText(QStringLiteral("WriteObjectLog"), QString::fromUtf8(e.what())));
    }
    return false;
  }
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

void logCommonFailure(TMainDM& dm, const QString& text) {
  dm.Log(QStringLiteral("Exception in GetObjectLog_ ") + dt::formatDateTime(Now()) + u' ' + text);
}

// The main database's part, on the console's own connection.
void readCommon(TMainDM& dm, TDeviceMsgs& list, TDateTime since, TDateTime till, QString* error) {
  // Uncommitted log records are made visible first.
  if (dm.LogTransaction.Active()) dm.CommitLog();
  try {
    fb::Query q(dm.SelForUpdTransaction, kSelect);
    readQuery(q, list, since, till);
  } catch (const std::exception& e) {
    logCommonFailure(dm, QString::fromUtf8(e.what()));
    noteFailure(error, QString::fromUtf8(e.what()));
  }
}

// The external log database and the day files, appended in that order.
void readOthers(TMainDM& dm, TDeviceMsgs& list, TDateTime since, TDateTime till, QString* error) {
  const TSettings& s = dm.Settings;
  if (s.ReadLogExternal) {
    try {
      dm.OpenExtLog();
      fb::Query q(dm.IBExtTransaction, kSelect);
      readQuery(q, list, since, till);
    } catch (const std::exception& e) {
      dm.Log(QStringLiteral("Exception in GetObjectLog_ReadExternal ") + dt::formatDateTime(Now()) + u' ' +
              QString::fromUtf8(e.what()));
      noteFailure(error, QString::fromUtf8(e.what()));
    }
  }
  if (s.ReadLogFiles) {
    TDateTime d = dt::dateOf(since);
    while (till > d + 1) {
      readDayFile(dm, d, list, since, d + 1, error);
      since = d + 1;
      d = d + 1;
    }
    readDayFile(dm, d, list, since, till, error);
  }
}

}  // namespace

void ReadObjectLog(TMainDM& dm, TDeviceMsgs& list, TDateTime since, TDateTime till, QString* error) {
  list.clear();
  if (dm.Settings.ReadLogCommon) readCommon(dm, list, since, till, error);
  readOthers(dm, list, since, till, error);
}

struct TObjectLogReadAhead::TState {
  TDeviceMsgs Common;
  QString CommonError;
  std::optional<fb::ReadAside> Aside;  // last: done before what it fills is destroyed
};

TObjectLogReadAhead::TObjectLogReadAhead(TMainDM& dm, TDateTime since, TDateTime till)
    : dm_(dm), since_(since), till_(till), state_(std::make_unique<TState>()) {
  if (!dm.Settings.ReadLogCommon) return;
  // Uncommitted log records are made visible first.
  if (dm.LogTransaction.Active()) dm.CommitLog();
  TState* st = state_.get();
  st->Aside.emplace(dm.InternalDatabase, [st, since, till](fb::Transaction& tx) {
    try {
      fb::Query q(tx, kSelect);
      readQuery(q, st->Common, since, till);
    } catch (const std::exception& e) {
      st->CommonError = QString::fromUtf8(e.what());
    }
  });
  if (!st->Aside->AttachError().isEmpty())
    dm.Log(QStringLiteral("GetObjectLog_: no second connection, the log is read after the cards: ") +
           st->Aside->AttachError());
}

TObjectLogReadAhead::~TObjectLogReadAhead() = default;

TDeviceMsgs TObjectLogReadAhead::Take(QString* error) {
  if (state_->Aside) {
    state_->Aside->Wait(&dm_.SelForUpdTransaction);
    if (!state_->CommonError.isEmpty()) {
      logCommonFailure(dm_, state_->CommonError);
      noteFailure(error, state_->CommonError);
    }
  }
  TDeviceMsgs list = std::move(state_->Common);
  readOthers(dm_, list, since_, till_, error);
  return list;
}

bool DeleteOldLog(TMainDM& dm, TDateTime date) {
  // The log transaction holds the table while it has uncommitted inserts.
  if (dm.LogTransaction.Active()) dm.CommitLog();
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

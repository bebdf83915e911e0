#include "data/db/MainData.h"

#include <utility>

#include <QDir>
#include <QFile>
#include <unistd.h>
#include <fcntl.h>
#include <cstring>
#include <cerrno>
#include <QFileInfo>
#include <QtGlobal>

#include "core/archives/Archive.h"
#include "data/schema/Schema.h"
#include "platform/clock/Clock.h"
#include "platform/paths/ProgramFolder.h"

namespace {
const QString kRetrCaption = QStringLiteral("Проверка номера ретранслятора");
}  // namespace

void TMainDM::Log(const QString& text) const {
  if (LogSink)
    LogSink(text);
  else
    WriteInternalLog(text);
}

QString ExceptText(const QString& operation, const QString& message) {
  return operation + QStringLiteral(" except ") + dt::formatTime(Now()) + u' ' + message;
}

void TMainDM::MessageBox(TBoxKind kind, const QString& caption, const QString& text) const {
  if (Errors && kind != TBoxKind::Information)
    Errors->ReportError(caption, text);
  else if (Messages)
    Messages->ShowMessageBox(kind, caption, text);
  else
    qWarning().noquote() << caption << text;
}

void TDataBoxes::ShowMessageBox(TBoxKind kind, const QString& caption, const QString& text) {
  dm_.MessageBox(kind, caption, text);
}

TMainDM::TMainDM(TSettings& settings, QString programFolder, TThreadHost& threads, QObject* parent)
    : QObject(parent),
      Settings(settings),
      ProgramFolder(std::move(programFolder)),
      Threads(threads),
      MainPassword(settings.DefaultChiefPassword),
      Store(ProgramFolder, threads),
      SelForUpdTransaction(InternalDatabase, fb::TxMode::ReadCommitted),
      forSetPosition(InternalDatabase, fb::TxMode::ReadCommitted),
      TransAddrDict(InternalDatabase, fb::TxMode::Default),
      IBExtTransaction(ibExtLog, fb::TxMode::Default) {
  // The store's reports take the data module's ways: the error sink (or the boxes) and the log.
  Store.Report = [this](const QString& caption, const QString& text) {
    Log(caption.isEmpty() ? text : caption + QStringLiteral(": ") + text);
    MessageBox(TBoxKind::Error, caption, text);
  };
  Store.Log = [this](const QString& text) { Log(text); };
  // A server that went away took the main thread's connection with it: made again once the
  // writer finds the server answering (at once then), so the windows' reads work again.
  Store.CameBack = [this] {
    if (!InternalDatabase.IsOpen() || !fb::Database::IsServerName(InternalDatabase.Name())) return;
    InternalDatabase.Close();
    ibExtLog.Close();
    try {
      InternalDatabase.Open();
      Log(QStringLiteral("Main connection made again after the database was away"));
    } catch (const fb::Error& e) {
      Log(ExceptText(QStringLiteral("Reconnect"), e.Message()));
    }
  };
  timer_.setInterval(250);
  connect(&timer_, &QTimer::timeout, this, &TMainDM::Tick);
}

TMainDM::~TMainDM() { Disconnect(); }

void TMainDM::SetDatabaseNames() {
  InternalDatabase.Close();
  const QString main = Settings.DatabaseName;
  InternalDatabase.SetName(main.isEmpty() ? FolderPath(ProgramFolder, QStringLiteral("sirtan.gdb")) : main);
  const QString ext = Settings.ExtLogFile;
  ibExtLog.Close();
  ibExtLog.SetName(ext.isEmpty() ? FolderPath(ProgramFolder, QStringLiteral("Log.gdb")) : ext);
  const QString user = QStringLiteral("SYSDBA");
  InternalDatabase.SetCredentials(user, Settings.DbPassword);
  ibExtLog.SetCredentials(user, Settings.DbPassword);
}

bool TMainDM::EnsureDatabaseFile() {
  const QString name = InternalDatabase.Name();
  if (name.isEmpty() || fb::Database::IsServerName(name) || fb::Database::FileExists(name))
    return false;
  // Made under a temporary name and put in place whole: a start cut short leaves no half-made
  // "sirtan.gdb" behind, only a ".new" file that the next start makes again.
  const QString temp = name + QStringLiteral(".new");
  QFile::remove(temp);
  InternalDatabase.SetName(temp);
  try {
    schema::CreateDatabase(InternalDatabase, Settings.DefaultChiefPassword);
    InternalDatabase.Close();
  } catch (...) {
    InternalDatabase.Close();
    InternalDatabase.SetName(name);
    QFile::remove(temp);
    throw;
  }
  InternalDatabase.SetName(name);
  if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(name).constData()) != 0)
    throw fb::Error(QStringLiteral("%1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno))));
  const int dir = ::open(QFile::encodeName(QFileInfo(name).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

QString TMainDM::WhatIsMissing() {
  fb::Transaction tx(InternalDatabase, fb::TxMode::ReadCommitted);
  const QStringList tables = InternalDatabase.TableNames(tx);
  QStringList missing;
  for (const QString& t : schema::RequiredTables())
    if (!tables.contains(t)) missing << t;
  QString what;
  if (!missing.isEmpty()) what = QStringLiteral("нет таблиц ") + missing.join(QStringLiteral(", "));
  if (tables.contains(QStringLiteral("MSGS"))) {
    fb::Query q(tx, QStringLiteral("select count(*) from MSGS"));
    q.Open();
    if (q.Field(0).AsInt() == 0)
      what += (what.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("каталог сообщений пуст");
  }
  tx.Commit();
  return what;
}

bool TMainDM::HoldsNoData() {
  fb::Transaction tx(InternalDatabase, fb::TxMode::ReadCommitted);
  const QStringList tables = InternalDatabase.TableNames(tx);
  for (const QString& t : {QStringLiteral("OBJECTS"), QStringLiteral("OBJECTLOG")}) {
    if (!tables.contains(t)) continue;
    fb::Query q(tx, QStringLiteral("select count(*) from ") + t);
    q.Open();
    if (q.Field(0).AsInt() > 0) return false;
  }
  tx.Commit();
  return true;
}

int TMainDM::OpenDatabase() {
  StartError.clear();
  OpenFailure.clear();
  // The journal first: nothing may be logged that it does not keep.
  QString journalError;
  if (!Store.IsOpen() && !Store.OpenJournal(&journalError)) {
    StartError = QStringLiteral("Не удалось открыть журнал событий: ") + journalError;
    Log(QStringLiteral("Journal open exception + ") + journalError + u' ' + dt::formatDateTime(Now()));
    return 2;
  }
  try {
    if (InternalDatabase.Name().isEmpty()) SetDatabaseNames();
    EnsureDatabaseFile();
    InternalDatabase.Open();
    // A database that is not whole is never used as if it were, nor "converted".
    if (const QString missing = WhatIsMissing(); !missing.isEmpty()) {
      const QString name = InternalDatabase.Name();
      if (fb::Database::IsServerName(name) || !HoldsNoData()) {
        StartError = QStringLiteral("База данных %1 неполная: %2. Восстановите её из резервной копии "
                                    "или укажите другую базу в sirtan.ini.")
                         .arg(name, missing);
        Log(QStringLiteral("Database not whole: ") + name + QStringLiteral(": ") + missing);
        InternalDatabase.Close();
        return 2;
      }
      // A shell with no cards and no log (a first start cut short by an earlier version): kept
      // aside under another name, and a new database made in its place.
      InternalDatabase.Close();
      const QString aside = name + QStringLiteral(".broken-") + dt::format(Now(), QStringLiteral("yyyyMMdd-hhmmss"));
      if (::rename(QFile::encodeName(name).constData(), QFile::encodeName(aside).constData()) != 0)
        throw fb::Error(QStringLiteral("%1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno))));
      Log(QStringLiteral("Database not whole and empty (") + missing + QStringLiteral("): moved to ") + aside +
          QStringLiteral(", a new one is made"));
      MessageBox(TBoxKind::Warning, QString(),
                 QStringLiteral("База данных %1 была неполной (%2) и пустой: она сохранена как %3, создана новая.")
                     .arg(name, missing, aside));
      EnsureDatabaseFile();
      InternalDatabase.Open();
    }
    InternalDatabaseAfterConnect();
    if (UpgradeSchema()) {
      MessageBox(TBoxKind::Information, QString(),
                     QStringLiteral("Выполнена конверсия базы данных. Перезапустите программу"));
      if (Hooks.Terminate) Hooks.Terminate();
      return 0;
    }
  } catch (const std::exception& e) {
    OpenFailure = QString::fromUtf8(e.what());
    Log(QStringLiteral("Internal connect exception + ") + QString::fromUtf8(e.what()) + u' ' +
            dt::formatDateTime(Now()));
    return 2;
  }
  TStoreTarget target;
  target.MainDatabase = InternalDatabase.Name();
  target.ExternalDatabase = ibExtLog.Name();
  target.Password = Settings.DbPassword;
  target.ProgramFolder = ProgramFolder;
  Store.StartWriter(target);
  return 1;
}

void TMainDM::InternalDatabaseAfterConnect() {
  try {
    LoadMainPassword();
  } catch (const std::exception& e) {
    Log(ExceptText(QStringLiteral("Internal database after connect"), QString::fromUtf8(e.what())));
  }
}

bool TMainDM::UpgradeSchema() {
  bool changed = false;
  fb::Transaction& tx = forSetPosition;
  const QStringList columns = InternalDatabase.ColumnNames(tx, QStringLiteral("OBJECTS"));
  struct Step {
    const char* column;
    const char* sql;
  };
  static const Step steps[] = {
      {"MOVED", "ALTER TABLE OBJECTS ADD Moved SMALLINT, \nADD PosX VARCHAR(10), \nADD PosY VARCHAR(10)"},
      {"GSMOBJNUM", "ALTER TABLE OBJECTS ADD GSMObjNum VARCHAR(10), \nADD Partition SMALLINT"},
      {"REMOTERECS", "ALTER TABLE OBJECTS ADD RemoteRecs VARCHAR(1000)"},
      {"DIRCALLNMB", "ALTER TABLE OBJECTS ADD DirCallNmb VARCHAR(10)"},
      {"OMNI", "ALTER TABLE OBJECTS ADD Omni SMALLINT"},
      {"HEATCOUNTER", "ALTER TABLE OBJECTS ADD HeatCounter SMALLINT"},
  };
  for (const Step& step : steps) {
    if (columns.contains(QString::fromLatin1(step.column), Qt::CaseInsensitive)) continue;
    fb::ExecSql(tx, QString::fromLatin1(step.sql));
    tx.Commit();  // each change is made permanent at once
    changed = true;
  }
  if (!InternalDatabase.TableNames(tx).contains(QStringLiteral("NETLIST"), Qt::CaseInsensitive)) {
    fb::ExecSql(tx, QStringLiteral("CREATE TABLE NETLIST (NetName VARCHAR(50), \n"
                                   "NetAddress VARCHAR(50), NetPort INTEGER, NetOnOff SMALLINT, \n"
                                   "NetPassword VARCHAR(30))"));
    tx.Commit();
    changed = true;
  }
  tx.Commit();
  QDir archives(FolderPath(ProgramFolder, QStringLiteral("Архивы")));
  if (archives.exists()) {
    archives.mkdir(QStringLiteral("Сеть"));
    archives.mkdir(QStringLiteral("СиртанGSM"));
  }
  return changed;
}

void TMainDM::LoadMainPassword() {
  fb::Transaction& tx = SelForUpdTransaction;
  try {
    fb::Query q(tx, QStringLiteral("select * from SirtanSystem"));
    q.Open();
    MainPassword = q.Eof() ? QString() : q.Field(QStringLiteral("MainPsw")).AsString();
    q.Close();
    return;
  } catch (const fb::Error&) {
    // The table is missing: created below with the default chief password.
  }
  try {
    fb::ExecSql(tx, QStringLiteral(
                        "create table SirtanSystem(NRec integer,PrgVersion integer, MainPsw varchar(128))"));
    tx.CommitAndRestart();  // the new table is usable only after commit
    fb::Query ins(tx, QStringLiteral("insert into SirtanSystem (NRec,MainPsw) values(:NRec,:MainPsw)"));
    ins.SetInt(QStringLiteral("NRec"), 1).SetString(QStringLiteral("MainPsw"), MainPassword);
    ins.Execute();
    tx.CommitAndRestart();
  } catch (const fb::Error&) {
    tx.Rollback();
  }
}

void TMainDM::AddEventActiveColumn(fb::Query& q) {
  if (q.HasField(QStringLiteral("EventActive"))) return;
  q.SetSql(QString());  // the statement must not hold the table while it is altered
  fb::Transaction& tx = q.Transaction();
  try {
    fb::ExecSql(tx, QStringLiteral("alter table msgs add EventActive integer"));
    tx.CommitAndRestart();  // the column is usable only after commit
    fb::ExecSql(tx, QStringLiteral("update msgs set EventActive = 1"));
    tx.CommitAndRestart();
  } catch (const fb::Error& e) {
    tx.Rollback();
    Log(ExceptText(QStringLiteral("AddEventActiveColumn"), e.Message()));
  }
  q.SetSql(QStringLiteral("select * from msgs"));
  q.Open();
}

int TMainDM::NewKey() {
  fb::Query q(SelForUpdTransaction, QStringLiteral("select * from GetKeyValue"));
  q.Open();
  if (q.Eof()) throw fb::Error(QStringLiteral("GetKeyValue returned no row"));
  const int key = q.Field(0).AsInt();
  q.Close();
  return key;
}

bool TMainDM::TableExists(const QString& name) {
  if (!InternalDatabase.IsOpen()) return false;
  return InternalDatabase.TableNames(SelForUpdTransaction).contains(name, Qt::CaseInsensitive);
}

void TMainDM::LoadRetransmitters() {
  retransmitters_.clear();
  if (!InternalDatabase.IsOpen()) {
    MessageBox(TBoxKind::Error, kRetrCaption, QStringLiteral("Нет соединения с внутренней БД SIRTAN.GDB"));
    return;
  }
  try {
    if (!TableExists(QStringLiteral("Retransmitters"))) {
      MessageBox(TBoxKind::Error, kRetrCaption, QStringLiteral("СТБД Retransmitters не существует в БД!"));
      return;
    }
  } catch (const fb::Error& e) {
    MessageBox(TBoxKind::Error, kRetrCaption, e.Message());
    return;
  }
  try {
    fb::Query q(SelForUpdTransaction, QStringLiteral("select RetransNo, IsEnable from Retransmitters"));
    for (q.Open(); !q.Eof(); q.Next()) {
      const fb::Field enabled = q.Field(1);
      retransmitters_[q.Field(0).AsInt()] = !enabled.IsNull() && enabled.AsInt() == 1;
    }
  } catch (const fb::Error& e) {
    retransmitters_.clear();
    Log(ExceptText(QStringLiteral("LoadRetransmitters"), e.Message()));
    MessageBox(TBoxKind::Error, QStringLiteral("Проверка номера ключа"), QStringLiteral("Неудачное открытие СТБД KEYS"));
  }
}

bool TMainDM::CheckRetransmitter(int no) const {
  const auto it = retransmitters_.find(no);
  return it == retransmitters_.end() || it->second;  // a number without a row is accepted
}

QString TMainDM::FirmDeleteErrorText() {
  return QStringLiteral("Удаление невозможно. Сначала удалите фирму из карточек объектов");
}

bool TMainDM::DeleteFirm(int32_t id) {
  try {
    fb::Query q(SelForUpdTransaction, QStringLiteral("delete from Firms where Id=:Id"));
    q.SetInt(QStringLiteral("Id"), id);
    q.Execute();
    return true;
  } catch (const fb::Error&) {
    MessageBox(TBoxKind::Error, QString(), FirmDeleteErrorText());
    return false;
  }
}

void TMainDM::OpenExtLog() {
  if (!ibExtLog.IsOpen()) ibExtLog.Open();
  ExtLastUse = SteadyNow();
}

bool ElapsedAtLeast(TDateTime since, TDateTime now, double seconds) {
  return now - since >= (seconds - 0.0005) * dt::kSecond;  // half a millisecond of rounding
}

void TMainDM::Tick() {
  if (ibExtLog.IsOpen() && SteadySecondsSince(ExtLastUse) >= 10) {
    try {
      IBExtTransaction.Commit();
    } catch (const fb::Error& e) {
      IBExtTransaction.Rollback();
      Log(ExceptText(QStringLiteral("External log commit"), e.Message()));
    }
    ibExtLog.Close();
  }
}

void TMainDM::StartTimers() { timer_.start(); }

bool TMainDM::WaitLogStored(std::chrono::milliseconds bound) { return Store.WaitStored(bound); }

void TMainDM::Disconnect() {
  timer_.stop();
  Store.Close(InternalDatabase.IsOpen() ? kStoreDrainBound : std::chrono::milliseconds(0));
  for (fb::Transaction* t : {&SelForUpdTransaction, &forSetPosition, &TransAddrDict}) {
    try {
      t->Commit();
    } catch (const fb::Error& e) {
      t->Rollback();
      Log(ExceptText(QStringLiteral("Disconnect"), e.Message()));
    }
  }
  InternalDatabase.Close();
  ibExtLog.Close();
}

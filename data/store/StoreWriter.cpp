#include "data/store/StoreWriter.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <unistd.h>

#include "core/archives/Archive.h"
#include "core/journal/EventJournal.h"
#include "core/journal/StoreRecord.h"
#include "data/fb/Fb.h"
#include "data/store/DayFiles.h"
#include "data/store/StoreMarks.h"
#include "platform/clock/Clock.h"

namespace {

using Steady = std::chrono::steady_clock;
constexpr size_t kMaxBatch = 2000;
constexpr auto kExtIdle = std::chrono::seconds(10);

const QString kInsertLog = QStringLiteral("insert into ObjectLog(MsgDate, Object_Id, Msg_Id, Oper_Id) \nvalues (:MD,:O,:M, :Op)");
// Rows go to the database this many in one statement (one round trip to a server).
constexpr int kBlockRows = 50;
// Below a full batch, commits are this far apart at least: a burst becomes a few large
// transactions instead of many small ones. Nothing waits on it: the journal already keeps
// every record.
constexpr auto kCommitGap = std::chrono::milliseconds(20);

// kBlockRows inserts of log rows in one EXECUTE BLOCK; its parameters are, per row, date,
// object, code and operator, in that order.
QString BlockInsertSql() {
  QString params, body;
  for (int i = 1; i <= kBlockRows; ++i) {
    if (i > 1) params += u',';
    params += QStringLiteral("D%1 date = :D%1, O%1 integer = :O%1, M%1 integer = :M%1, P%1 integer = :P%1").arg(i);
    body += QStringLiteral("insert into ObjectLog(MsgDate, Object_Id, Msg_Id, Oper_Id) values (::D%1, ::O%1, ::M%1, ::P%1); ")
                .arg(i);
  }
  return QStringLiteral("execute block (") + params + QStringLiteral(") as begin ") + body + QStringLiteral("end");
}

// Binds one log row at a position of a statement (4 parameters from `at`).
void BindRowAt(fb::Query& q, int at, const TStoreRecord& r) {
  q.SetDateTimeAt(at, r.MsgDate);
  if (r.WithObject)
    q.SetIntAt(at + 1, r.ObjCode);
  else
    q.SetNullAt(at + 1);
  q.SetIntAt(at + 2, r.MsgCode);
  if (r.WithOper)
    q.SetIntAt(at + 3, r.OperId);
  else
    q.SetNullAt(at + 3);
}

// Inserts the rows: whole blocks first, the rest one by one.
void InsertRows(fb::Query& block, fb::Query& single, const std::vector<const TStoreRecord*>& rows) {
  size_t i = 0;
  for (; i + kBlockRows <= rows.size(); i += kBlockRows) {
    for (int k = 0; k < kBlockRows; ++k) BindRowAt(block, 4 * k, *rows[i + size_t(k)]);
    block.Execute();
  }
  for (; i < rows.size(); ++i) {
    BindRowAt(single, 0, *rows[i]);
    single.Execute();
  }
}

struct TItem {
  uint64_t Seq = 0;
  TStoreRecord Rec;
};

// A failure that leaves the batch in the journal for the next attempt.
struct TTransient {
  QString Text;
};

QString ErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

struct TStoreWriter::TWorker {
  TWorker(TEventJournal& journal, TStoreWriter& owner) : Journal(journal), Owner(owner) {}

  TEventJournal& Journal;
  TStoreWriter& Owner;  // its callbacks; not touched once abandoned
  TStoreTarget Target;

  // Control, from other threads.
  std::atomic<bool> Abandoned{false};
  std::atomic<bool> StopAsked{false};
  std::atomic<uint64_t> StopTarget{0};
  std::atomic<int64_t> BusySince{0};  // steady nanoseconds; 0: not in a database call

  mutable std::mutex Mutex;
  mutable std::condition_variable CommittedCv;
  TStoreWriterStatus State;
  bool Finished = false;

  // The writer thread's own.
  fb::Database Main, Ext;
  std::unique_ptr<fb::Transaction> MainTx, ExtTx;
  std::unique_ptr<fb::Query> QInsert, QInsertBlock, QStatus, QPosition, QMark, QExtInsert, QExtInsertBlock, QExtMark;
  Steady::time_point LastCommit{};
  std::unique_ptr<TEventJournal::TCursor> Cursor;
  uint64_t Committed = 0;  // = the main database's mark once connected
  uint64_t ExtMark = 0;
  bool ExtMarkKnown = false;
  bool ExtFailed = false;
  uint64_t DayCheckUpTo = 0;  // day rows up to this number may be in their file already
  Steady::time_point ExtLastUse{};
  int Backoff = 0;
  QString JournalId;

  void Run();
  bool Connect();
  void Disconnect();
  std::vector<TItem> ReadBatch();
  void ReadMore(std::vector<TItem>& batch);
  void WriteBatch(const std::vector<TItem>& batch, bool oneByOne);
  void WriteExternal(const std::vector<const TItem*>& rows);
  void WriteDayFiles(const std::vector<const TItem*>& rows);
  std::vector<int32_t> deferredStatus_, deferredPosition_;
  void WriteMain(const std::vector<const TItem*>& items, uint64_t mark);
  void SkipRecord(uint64_t seq);
  void Succeeded(uint64_t committed);
  void Failed(const QString& text);
  void WaitBackoff();
  void CloseIdleExternal();
  // The external log database's statements, transaction and connection.
  void CloseExternal();
  bool ShouldEnd() const;

  void Busy(bool on) {
    BusySince.store(on ? Steady::now().time_since_epoch().count() : 0);
  }
  void SetState(bool available, const QString& error) {
    bool changed;
    {
      std::lock_guard<std::mutex> lock(Mutex);
      changed = State.Available != available || State.Error != error || State.ExternalFailed != ExtFailed;
      State.Available = available;
      State.Error = error;
      State.ExternalFailed = ExtFailed;
    }
    if (changed && !Abandoned && Owner.OnStatusChanged) Owner.OnStatusChanged();
  }
  void Report(const QString& caption, const QString& text) {
    if (Abandoned) return;
    if (Owner.OnReport)
      Owner.OnReport(caption, text);
    else
      WriteInternalLog(caption + QStringLiteral(": ") + text);
  }
};

TStoreWriter::TStoreWriter(TEventJournal& journal, TThreadHost& threads) : journal_(journal), threads_(threads) {}

TStoreWriter::~TStoreWriter() { Stop(std::chrono::milliseconds(0)); }

void TStoreWriter::Start(const TStoreTarget& target) {
  if (thread_.joinable()) return;
  worker_ = std::make_shared<TWorker>(journal_, *this);
  worker_->Target = target;
  worker_->JournalId = journal_.Id();
  worker_->State.Committed = journal_.Committed();
  worker_->State.Available = true;  // until an attempt says otherwise: the console has just opened it
  std::shared_ptr<TWorker> w = worker_;
  thread_ = std::thread([w] { w->Run(); });
}

bool TStoreWriter::Stop(std::chrono::milliseconds bound) {
  if (!thread_.joinable()) return true;
  std::shared_ptr<TWorker> w = worker_;
  const uint64_t target = journal_.LastAppended();
  w->StopTarget.store(target);
  {
    std::lock_guard<std::mutex> lock(w->Mutex);
    w->StopAsked.store(true);
  }
  w->CommittedCv.notify_all();
  bool finished;
  {
    std::unique_lock<std::mutex> lock(w->Mutex);
    finished = w->CommittedCv.wait_for(lock, bound, [&] { return w->Finished; });
  }
  if (!finished) {
    // Held up in a database call: it must not touch the journal or our callbacks any more.
    w->Abandoned.store(true);
    {
      std::unique_lock<std::mutex> lock(w->Mutex);
      finished = w->CommittedCv.wait_for(lock, std::chrono::milliseconds(200), [&] { return w->Finished; });
    }
  }
  if (finished)
    thread_.join();
  else
    thread_.detach();
  return Committed() >= target;
}

TStoreWriterStatus TStoreWriter::Status() const {
  if (!worker_) return {};
  std::lock_guard<std::mutex> lock(worker_->Mutex);
  TStoreWriterStatus s = worker_->State;
  const int64_t since = worker_->BusySince.load();
  if (since != 0)
    s.BusySeconds = std::chrono::duration<double>(Steady::now().time_since_epoch() - Steady::duration(since)).count();
  return s;
}

uint64_t TStoreWriter::Committed() const {
  if (!worker_) return journal_.Committed();
  std::lock_guard<std::mutex> lock(worker_->Mutex);
  return worker_->State.Committed;
}

bool TStoreWriter::WaitCommitted(uint64_t seq, std::chrono::milliseconds bound) const {
  if (!worker_) return journal_.Committed() >= seq;
  std::unique_lock<std::mutex> lock(worker_->Mutex);
  return worker_->CommittedCv.wait_for(lock, bound, [&] { return worker_->State.Committed >= seq || worker_->Finished; }) &&
         worker_->State.Committed >= seq;
}

// ---- The thread ---------------------------------------------------------------------------

bool TStoreWriter::TWorker::ShouldEnd() const {
  if (Abandoned) return true;
  return StopAsked && Committed >= StopTarget.load();
}

void TStoreWriter::TWorker::Run() {
  Cursor = std::make_unique<TEventJournal::TCursor>(Journal);
  // The last run may have written day rows it had not yet marked.
  DayCheckUpTo = Journal.LastAppended();
  Committed = Journal.Committed();
  while (!Abandoned) {
    if (!Main.IsOpen()) {
      if (StopAsked) break;  // nothing to drain into: the journal keeps them for the next start
      if (!Connect()) {
        WaitBackoff();
        continue;
      }
    }
    if (ShouldEnd()) break;
    std::vector<TItem> batch = ReadBatch();
    if (Abandoned) break;
    if (batch.empty()) {
      CloseIdleExternal();
      if (StopAsked && Journal.Durable() >= StopTarget.load() && Committed >= Journal.Durable()) break;
      Journal.WaitDurableAfter(Committed, Steady::now() + std::chrono::milliseconds(StopAsked ? 20 : 200));
      continue;
    }
    try {
      WriteBatch(batch, false);
    } catch (const TTransient& t) {
      if (Abandoned) break;
      Failed(t.Text);
      if (StopAsked) break;
      WaitBackoff();
    }
  }
  Busy(false);
  if (!Abandoned) Disconnect();
  {
    std::lock_guard<std::mutex> lock(Mutex);
    Finished = true;
  }
  CommittedCv.notify_all();
  // An abandoned worker's connections are released with it, wherever its call ends.
  Cursor.reset();
}

bool TStoreWriter::TWorker::Connect() {
  Busy(true);
  try {
    Main.Open(Target.MainDatabase, Target.User, Target.Password, Target.ConnectTimeoutSeconds);
    MainTx = std::make_unique<fb::Transaction>(Main, fb::TxMode::ReadCommitted);
    store::EnsureMarkTable(Main, *MainTx);
    const std::optional<uint64_t> mark = store::ReadMark(*MainTx, JournalId);
    const uint64_t floor = Journal.Committed();
    if (!mark) {
      // This database never saw this journal: what the journal has stored elsewhere before
      // (the "committed" file) is not written again.
      store::InsertMark(*MainTx, JournalId, floor);
      Committed = floor;
    } else if (*mark > Journal.LastAppended()) {
      // A mark beyond anything this journal numbered (a journal put back from elsewhere):
      // trusting it would pass over new records, so it starts again from the local one.
      WriteInternalLog(QStringLiteral("Journal mark %1 in the database is beyond the journal's last record %2; "
                                      "taken from %3")
                           .arg(*mark)
                           .arg(Journal.LastAppended())
                           .arg(floor));
      fb::Query q(*MainTx, QStringLiteral("update JournalMarks set LastSeq=:Seq where Journal_Id=:Id"));
      q.SetDouble(QStringLiteral("Seq"), double(floor)).SetString(QStringLiteral("Id"), JournalId);
      q.Execute();
      Committed = floor;
    } else {
      Committed = *mark;
    }
    MainTx->Commit();
    QInsert = std::make_unique<fb::Query>(*MainTx, kInsertLog);
    QInsertBlock = std::make_unique<fb::Query>(*MainTx, BlockInsertSql());
    QStatus = std::make_unique<fb::Query>(*MainTx, QStringLiteral("update Objects set Status=:Status where Id=:Id"));
    QPosition = std::make_unique<fb::Query>(
        *MainTx, QStringLiteral("update Objects set PosX=:PosX, PosY=:PosY where Id=:Id"));
    QMark = std::make_unique<fb::Query>(
        *MainTx, QStringLiteral("update JournalMarks set LastSeq=:Seq, Updated=:Updated where Journal_Id=:Id"));
    Busy(false);
    Backoff = 0;
    Succeeded(Committed);
    return true;
  } catch (const std::exception& e) {
    Busy(false);
    const QString text = ErrorText(e);
    Disconnect();
    Failed(text);
    return false;
  }
}

void TStoreWriter::TWorker::Disconnect() {
  QInsert.reset();
  QInsertBlock.reset();
  QStatus.reset();
  QPosition.reset();
  QMark.reset();
  if (MainTx) MainTx->Rollback();
  MainTx.reset();
  Main.Close();
  CloseExternal();
  ExtMarkKnown = false;
}

void TStoreWriter::TWorker::CloseExternal() {
  QExtInsert.reset();
  QExtInsertBlock.reset();
  QExtMark.reset();
  if (ExtTx) ExtTx->Rollback();
  ExtTx.reset();
  Ext.Close();
}

std::vector<TItem> TStoreWriter::TWorker::ReadBatch() {
  std::vector<TItem> batch;
  ReadMore(batch);
  // Commits are kept apart while records keep coming (a full batch goes at once).
  while (!batch.empty() && batch.size() < kMaxBatch && !StopAsked && !Abandoned) {
    const Steady::time_point due = LastCommit + kCommitGap;
    if (Steady::now() >= due) break;
    Journal.WaitDurableAfter(batch.back().Seq, due);
    ReadMore(batch);
  }
  return batch;
}

void TStoreWriter::TWorker::ReadMore(std::vector<TItem>& batch) {
  const uint64_t after = batch.empty() ? Committed : batch.back().Seq;
  uint64_t expected = after + 1;
  Cursor->Read(after, kMaxBatch - batch.size(), [&](uint64_t seq, const char* data, size_t size) {
    if (seq != expected) {
      WriteInternalLog(QStringLiteral("Journal records %1..%2 are gone; the database does not have them")
                           .arg(expected)
                           .arg(seq - 1));
    }
    expected = seq + 1;
    TItem item;
    item.Seq = seq;
    if (!DecodeStoreRecord(data, size, &item.Rec)) {
      Report(QStringLiteral("Журнал событий"), QStringLiteral("Запись журнала № %1 не читается и пропущена").arg(seq));
      item.Rec = TStoreRecord();
      item.Rec.Kind = TStoreKind(0);  // written as nothing, only its number is passed
    }
    batch.push_back(std::move(item));
    return true;
  });
}

void TStoreWriter::TWorker::WriteBatch(const std::vector<TItem>& batch, bool oneByOne) {
  if (oneByOne) {
    for (const TItem& item : batch) WriteBatch({item}, false);
    return;
  }
  std::vector<const TItem*> ext, days, main;
  for (const TItem& item : batch) {
    if (item.Rec.Kind == TStoreKind::LogRow && item.Rec.Target == TLogTarget::ExternalDatabase && !ExtFailed)
      ext.push_back(&item);
    else if (item.Rec.Kind == TStoreKind::LogRow && item.Rec.Target == TLogTarget::DayFiles)
      days.push_back(&item);
  }
  if (!ext.empty()) WriteExternal(ext);
  if (!days.empty()) {
    // A failure after the day rows are written must not write them twice.
    DayCheckUpTo = std::max(DayCheckUpTo, batch.back().Seq);
    WriteDayFiles(days);
  }
  for (const TItem& item : batch) {
    const TStoreRecord& r = item.Rec;
    if (r.Kind == TStoreKind::LogRow) {
      if (r.Target == TLogTarget::MainDatabase ||
          (r.Target == TLogTarget::ExternalDatabase && ExtFailed && !(ExtMarkKnown && item.Seq <= ExtMark)))
        main.push_back(&item);
    } else if (r.Kind == TStoreKind::CardStatus || r.Kind == TStoreKind::CardPosition) {
      main.push_back(&item);
    }
  }
  try {
    WriteMain(main, batch.back().Seq);
  } catch (const fb::Error& e) {
    if (!fb::IsDataError(e) || batch.size() == 1) {
      if (fb::IsDataError(e)) {
        // The database will never take this record: said, and passed over.
        const TStoreRecord& r = batch.front().Rec;
        Report(QStringLiteral("Журнал событий"),
               QStringLiteral("Запись не принята базой данных и пропущена (%1: объект %2, событие %3, карточка %4): %5")
                   .arg(batch.front().Seq)
                   .arg(r.ObjCode)
                   .arg(r.MsgCode)
                   .arg(r.CardId)
                   .arg(e.Message()));
        SkipRecord(batch.front().Seq);
        return;
      }
      throw TTransient{e.Message()};
    }
    // One of them is refused: each on its own, so only that one is passed over.
    WriteBatch(batch, true);
  }
}

void TStoreWriter::TWorker::WriteMain(const std::vector<const TItem*>& items, uint64_t mark) {
  Busy(true);
  deferredStatus_.clear();
  deferredPosition_.clear();
  try {
    // The last status and position of each card in the batch; earlier ones change nothing.
    std::map<int32_t, int32_t> statuses;
    std::map<int32_t, std::pair<QString, QString>> positions;
    std::vector<const TStoreRecord*> rows;
    for (const TItem* item : items) {
      const TStoreRecord& r = item->Rec;
      if (r.Kind == TStoreKind::LogRow) {
        rows.push_back(&r);
      } else if (r.Kind == TStoreKind::CardStatus) {
        statuses[r.CardId] = r.StoredStatus;
      } else if (r.Kind == TStoreKind::CardPosition) {
        positions[r.CardId] = {r.PosX, r.PosY};
      }
    }
    InsertRows(*QInsertBlock, *QInsert, rows);
    for (const auto& [id, status] : statuses) {
      try {
        QStatus->SetInt(QStringLiteral("Status"), status).SetInt(QStringLiteral("Id"), id);
        QStatus->Execute();
      } catch (const fb::Error& e) {
        if (!fb::IsLockConflict(e)) throw;
        deferredStatus_.push_back(id);  // the failed statement undid itself; the rest stays
      }
    }
    for (const auto& [id, pos] : positions) {
      try {
        QPosition->SetString(QStringLiteral("PosX"), pos.first)
            .SetString(QStringLiteral("PosY"), pos.second)
            .SetInt(QStringLiteral("Id"), id);
        QPosition->Execute();
      } catch (const fb::Error& e) {
        if (!fb::IsLockConflict(e)) throw;
        deferredPosition_.push_back(id);
      }
    }
    QMark->SetDouble(QStringLiteral("Seq"), double(mark))
        .SetDateTime(QStringLiteral("Updated"), Now())
        .SetString(QStringLiteral("Id"), JournalId);
    QMark->Execute();
    MainTx->Commit();
    LastCommit = Steady::now();
  } catch (...) {
    Busy(false);
    try {
      MainTx->Rollback();
    } catch (...) {
    }
    throw;
  }
  Busy(false);
  // Handed back before the batch counts as stored, so whoever waits for it finds them posted.
  if ((!deferredStatus_.empty() || !deferredPosition_.empty()) && !Abandoned && Owner.OnDeferred)
    Owner.OnDeferred(deferredStatus_, deferredPosition_);
  Succeeded(mark);
}

void TStoreWriter::TWorker::SkipRecord(uint64_t seq) {
  // Only the mark moves, in a transaction of its own.
  WriteMain({}, seq);
}

void TStoreWriter::TWorker::WriteExternal(const std::vector<const TItem*>& rows) {
  std::vector<const TItem*> todo;
  Busy(true);
  try {
    if (!Ext.IsOpen()) {
      Ext.Open(Target.ExternalDatabase, Target.User, Target.Password, Target.ConnectTimeoutSeconds);
      ExtTx = std::make_unique<fb::Transaction>(Ext, fb::TxMode::ReadCommitted);
      store::EnsureMarkTable(Ext, *ExtTx);
      const std::optional<uint64_t> mark = store::ReadMark(*ExtTx, JournalId);
      if (!mark) store::InsertMark(*ExtTx, JournalId, 0);
      ExtMark = mark.value_or(0);
      ExtMarkKnown = true;
      ExtTx->Commit();
      QExtInsert = std::make_unique<fb::Query>(*ExtTx, kInsertLog);
      QExtInsertBlock = std::make_unique<fb::Query>(*ExtTx, BlockInsertSql());
      QExtMark = std::make_unique<fb::Query>(
          *ExtTx, QStringLiteral("update JournalMarks set LastSeq=:Seq, Updated=:Updated where Journal_Id=:Id"));
    }
    for (const TItem* item : rows)
      if (item->Seq > ExtMark) todo.push_back(item);
    if (!todo.empty()) {
      std::vector<const TStoreRecord*> rows;
      for (const TItem* item : todo) rows.push_back(&item->Rec);
      InsertRows(*QExtInsertBlock, *QExtInsert, rows);
      QExtMark->SetDouble(QStringLiteral("Seq"), double(todo.back()->Seq))
          .SetDateTime(QStringLiteral("Updated"), Now())
          .SetString(QStringLiteral("Id"), JournalId);
      QExtMark->Execute();
      ExtTx->Commit();
      ExtMark = todo.back()->Seq;
    }
    ExtLastUse = Steady::now();
    Busy(false);
  } catch (const std::exception& e) {
    Busy(false);
    if (ExtTx) ExtTx->Rollback();
    // The first failure sends the log to the main database for the rest of the run.
    ExtFailed = true;
    QExtInsert.reset();
    QExtInsertBlock.reset();
    QExtMark.reset();
    ExtTx.reset();
    Ext.Close();
    Report(QString(), QStringLiteral("Не удалась запись во внешний журнал: ") + ErrorText(e) +
                          QStringLiteral(" Сообщение записывается в основную базу"));
    SetState(true, QString());
  }
}

void TStoreWriter::TWorker::CloseIdleExternal() {
  if (!Ext.IsOpen() || Steady::now() - ExtLastUse < kExtIdle) return;
  CloseExternal();
}

void TStoreWriter::TWorker::WriteDayFiles(const std::vector<const TItem*>& rows) {
  // Grouped by file, in order; each file opened, appended, synced and closed once per batch.
  std::map<QString, std::vector<const TItem*>> files;
  std::vector<QString> order;
  for (const TItem* item : rows) {
    const QString name = DayFileName(Target.ProgramFolder, item->Rec.MsgDate);
    if (!files.count(name)) order.push_back(name);
    files[name].push_back(item);
  }
  for (const QString& name : order) {
    const std::vector<const TItem*>& items = files[name];
    const QByteArray path = QFile::encodeName(name);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
      const int err = errno;
      const QString text = QStringLiteral("Write simple dat file except ") + dt::formatTime(Now()) + u' ' + name +
                           QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
      // The folder "log" is the user's to make: without it the rows cannot be kept anywhere.
      if (err == ENOENT || err == ENOTDIR || err == EACCES) {
        Report(QStringLiteral("Журнал событий"), text);
        continue;
      }
      throw TTransient{text};
    }
    // Records this writer may have put there before a failure or a crash: their numbers.
    QSet<uint32_t> present;
    if (items.front()->Seq <= DayCheckUpTo) {
      QFile f;
      if (f.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        const QByteArray all = f.readAll();
        for (qsizetype at = 0; at + kDayRecordSize <= all.size(); at += kDayRecordSize)
          present.insert(DayRecordTag(all.constData() + at));
      }
    }
    QByteArray out;
    for (const TItem* item : items) {
      const uint32_t tag = uint32_t(item->Seq);
      if (item->Seq <= DayCheckUpTo && present.contains(tag)) continue;
      out += EncodeDayRecord(item->Rec.Msg(), item->Rec.WithOper, item->Rec.WithObject, tag);
    }
    bool ok = true;
    qsizetype done = 0;
    while (ok && done < out.size()) {
      const ssize_t w = ::write(fd, out.constData() + done, size_t(out.size() - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      if (ok) done += w;
    }
    const int err = errno;
    if (ok && ::fdatasync(fd) != 0) ok = false;
    ::close(fd);
    if (!ok)
      throw TTransient{QStringLiteral("Write simple dat file except ") + dt::formatTime(Now()) + u' ' + name +
                       QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err ? err : EIO))};
  }
}

void TStoreWriter::TWorker::Succeeded(uint64_t committed) {
  Committed = committed;
  Journal.MarkCommitted(committed);
  {
    std::lock_guard<std::mutex> lock(Mutex);
    State.Committed = committed;
  }
  CommittedCv.notify_all();
  Backoff = 0;
  SetState(true, QString());
}

void TStoreWriter::TWorker::Failed(const QString& text) {
  WriteInternalLog(QStringLiteral("Database writer: ") + text);
  Disconnect();
  SetState(false, text);
}

void TStoreWriter::TWorker::WaitBackoff() {
  // Short enough that a database back from a long outage is found within a few seconds.
  static constexpr int kSteps[] = {1, 2, 3, 5};
  const int seconds = kSteps[std::min<size_t>(size_t(Backoff), std::size(kSteps) - 1)];
  ++Backoff;
  const auto until = Steady::now() + std::chrono::seconds(seconds);
  std::unique_lock<std::mutex> lock(Mutex);
  CommittedCv.wait_until(lock, until, [&] { return Abandoned.load() || StopAsked.load(); });
}

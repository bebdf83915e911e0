#include "data/store/EventStore.h"

#include <QMetaObject>
#include <cmath>

#include "core/archives/Archive.h"

namespace {
const QString kCaption = QStringLiteral("База данных");
}  // namespace

TEventStore::TEventStore(const QString& programFolder, TThreadHost& threads, QObject* parent)
    : QObject(parent), journal_(programFolder + QStringLiteral("/journal"), threads), writer_(journal_, threads) {
  timer_.setInterval(500);
  connect(&timer_, &QTimer::timeout, this, &TEventStore::Tick);
  // Journal and writer threads only post here; the main thread does the rest.
  journal_.OnDurable = [this](uint64_t) {
    if (!durablePosted_.exchange(true))
      QMetaObject::invokeMethod(this, [this] {
        durablePosted_ = false;
        ResolveKept();
      }, Qt::QueuedConnection);
  };
  auto postTick = [this] {
    if (!statusPosted_.exchange(true))
      QMetaObject::invokeMethod(this, [this] {
        statusPosted_ = false;
        Tick();
      }, Qt::QueuedConnection);
  };
  journal_.OnStateChanged = postTick;
  writer_.OnStatusChanged = postTick;
  writer_.OnReport = [this](const QString& caption, const QString& text) {
    QMetaObject::invokeMethod(this, [this, caption, text] { Say(caption, text); }, Qt::QueuedConnection);
  };
  writer_.OnDeferred = [this](const std::vector<int32_t>& statusCards, const std::vector<int32_t>& positionCards) {
    QMetaObject::invokeMethod(this, [this, statusCards, positionCards] {
      if (Deferred) Deferred(statusCards, positionCards);
    }, Qt::QueuedConnection);
  };
}

TEventStore::~TEventStore() { Close(std::chrono::milliseconds(0)); }

bool TEventStore::OpenJournal(QString* error) {
  if (!journal_.Open(error)) return false;
  timer_.start();
  return true;
}

void TEventStore::StartWriter(const TStoreTarget& target) {
  if (journal_.IsOpen()) writer_.Start(target);
}

void TEventStore::Close(std::chrono::milliseconds bound) {
  if (writer_.Running()) {
    const uint64_t last = journal_.LastAppended();
    if (!writer_.Stop(bound) && last > writer_.Committed())
      LogLine(QStringLiteral("%1 journal records are not in the database yet; they are written at the next start")
                           .arg(last - writer_.Committed()));
  }
  journal_.Close();
  timer_.stop();
  for (TWaiter& w : waiters_) w.Done(journal_.Durable() >= w.Seq);
  waiters_.clear();
}

uint64_t TEventStore::Append(const TStoreRecord& record) {
  if (const uint64_t seq = journal_.Append(EncodeStoreRecord(record))) return seq;
  if (!journal_.IsOpen()) {
    Say(QStringLiteral("Журнал событий"), QStringLiteral("Журнал событий закрыт: запись не сохранена"));
  } else {
    const TEventJournal::TState s = journal_.State();
    if (s.Refused > refusedReported_) {
      refusedReported_ = s.Refused;
      Say(QStringLiteral("Журнал событий"),
          QStringLiteral("Журнал событий не записывается (%1): в памяти нет места, новые записи не сохраняются")
              .arg(s.Error));
    }
  }
  return 0;
}

void TEventStore::WhenKept(std::function<void(bool)> done) {
  const uint64_t seq = journal_.LastAppended();
  if (seq <= journal_.Durable()) {
    done(true);
    return;
  }
  if (!journal_.IsOpen()) {
    done(false);
    return;
  }
  const auto bound = std::chrono::duration_cast<SteadyDuration>(std::chrono::duration<double>(kKeptBoundSeconds));
  waiters_.push_back({seq, std::move(done), SteadyNow() + bound});
}

void TEventStore::ResolveKept() {
  const uint64_t durable = journal_.Durable();
  while (!waiters_.empty() && waiters_.front().Seq <= durable) {
    std::function<void(bool)> done = std::move(waiters_.front().Done);
    waiters_.pop_front();
    done(true);
  }
}

std::vector<TEventStore::TPendingRow> TEventStore::PendingLogRows(uint64_t after, TDateTime since, TDateTime till) {
  std::vector<TPendingRow> rows;
  if (!journal_.IsOpen() && journal_.Durable() == 0) return rows;
  // What was appended a moment ago is usually durable within a sync; a disk that hangs is not
  // waited for here.
  const uint64_t last = journal_.LastAppended();
  if (last > journal_.Durable())
    journal_.WaitDurableAfter(last - 1, std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
  TEventJournal::TCursor cursor(journal_);
  uint64_t from = after;
  for (;;) {
    const size_t n = cursor.Read(from, 100000, [&](uint64_t seq, const char* data, size_t size) {
      from = seq;
      TStoreRecord r;
      if (!DecodeStoreRecord(data, size, &r) || r.Kind != TStoreKind::LogRow) return true;
      if (r.MsgDate < since || r.MsgDate > till) return true;
      rows.push_back({seq, r.Target, r.WithOper, r.WithObject, r.Msg()});
      return true;
    });
    if (n == 0) break;
  }
  return rows;
}

bool TEventStore::WaitStored(std::chrono::milliseconds bound) {
  const uint64_t last = journal_.LastAppended();
  if (!writer_.Running()) return writer_.Committed() >= last;
  return writer_.WaitCommitted(last, bound);
}

TEventStore::TView TEventStore::View() const {
  TView v;
  const TStoreWriterStatus s = writer_.Status();
  const bool running = writer_.Running();
  v.DatabaseAvailable = !running || (s.Available && s.BusySeconds < kStallSeconds);
  v.DatabaseError = !running ? QString() : !s.Available ? s.Error : QStringLiteral("база данных не отвечает");
  const uint64_t committed = running ? s.Committed : journal_.Committed();
  const uint64_t last = journal_.LastAppended();
  v.Waiting = last > committed ? last - committed : 0;
  const TEventJournal::TState j = journal_.State();
  v.JournalError = j.Error;
  v.Buffered = j.Buffered;
  return v;
}

QString TEventStore::PanelText() const {
  const TView v = View();
  if (!v.JournalError.isEmpty())
    return QStringLiteral("Журнал событий не записывается: %1 событий в памяти").arg(v.Buffered);
  if (!v.DatabaseAvailable) return QStringLiteral("База данных недоступна: %1 событий ждут записи").arg(v.Waiting);
  // Catching up after an outage: shown until the backlog is stored.
  if (databaseDown_ || v.Waiting > 1000) return QStringLiteral("Запись в базу данных: %1 событий ждут записи").arg(v.Waiting);
  return QString();
}

void TEventStore::Say(const QString& caption, const QString& text) {
  if (Report)
    Report(caption, text);
  else
    WriteInternalLog(caption + QStringLiteral(": ") + text);
}

void TEventStore::LogLine(const QString& text) {
  if (Log)
    Log(text);
  else
    WriteInternalLog(text);
}

void TEventStore::Tick() {
  // Answers that waited too long for the disk.
  const SteadyTime now = SteadyNow();
  while (!waiters_.empty() && (waiters_.front().Seq <= journal_.Durable() || waiters_.front().Deadline <= now)) {
    TWaiter w = std::move(waiters_.front());
    waiters_.pop_front();
    w.Done(w.Seq <= journal_.Durable());
  }

  const TView v = View();
  if (!v.DatabaseAvailable && !databaseDown_) {
    databaseDown_ = true;
    downSince_ = now;
    downText_ = v.DatabaseError;
    LogLine(QStringLiteral("Database unavailable: ") + v.DatabaseError);
    QString reason = v.DatabaseError.trimmed();
    while (reason.endsWith(u'.')) reason.chop(1);  // the server's text often ends a sentence
    Say(kCaption, QStringLiteral("База данных недоступна: ") + reason +
                      QStringLiteral(". События сохраняются в журнале и будут записаны в базу, когда она станет доступна."));
  } else if (v.DatabaseAvailable && databaseDown_ && v.Waiting <= 1000) {
    databaseDown_ = false;
    LogLine(QStringLiteral("Database available again after %1 s; %2 records waiting")
                         .arg(std::llround(std::chrono::duration<double>(now - downSince_).count()))
                         .arg(v.Waiting));
    if (CameBack) CameBack();
  }
  if (v.JournalError != journalError_) {
    if (!v.JournalError.isEmpty()) {
      LogLine(QStringLiteral("Journal not written: ") + v.JournalError);
      Say(QStringLiteral("Журнал событий"), QStringLiteral("Журнал событий не записывается: ") + v.JournalError +
                                                QStringLiteral(". События хранятся в памяти, пока диск их не примет."));
    } else {
      LogLine(QStringLiteral("Journal written again"));
    }
    journalError_ = v.JournalError;
  }
  const QString panel = PanelText();
  if (panel != lastPanel_) {
    lastPanel_ = panel;
    if (StatusChanged) StatusChanged();
  }
}

#pragma once
// The console's store: the journal in front of the database and the writer behind it, as the
// main thread sees them. Writes are appended to the journal and return at once; the writer
// stores them on its own thread. Whether the database is away, and how many records wait for
// it, is a state the operator sees (PanelText, one report through the error sink when it goes,
// the internal log when it goes and comes back), never an error per event.
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <vector>

#include "core/journal/EventJournal.h"
#include "core/journal/StoreRecord.h"
#include "core/journal/WhenKept.h"
#include "data/store/StoreWriter.h"
#include "platform/clock/Clock.h"

class TEventStore : public QObject {
  Q_OBJECT
 public:
  // The journal lives in programFolder/"journal"; the journal's and the writer's threads are
  // started through `threads`.
  TEventStore(const QString& programFolder, TThreadHost& threads, QObject* parent = nullptr);
  ~TEventStore() override;

  // Before anything is logged. False with *error when the journal cannot be used.
  bool OpenJournal(QString* error);
  bool IsOpen() const { return journal_.IsOpen(); }
  // Once the main database's name and credentials are known: the writer starts storing.
  void StartWriter(const TStoreTarget& target);
  bool WriterRunning() const { return writer_.Running(); }
  // The end of the run: stores what it can within `bound` (not waiting for a database that is
  // away), stops the writer, then syncs and closes the journal. What is not stored yet stays in
  // the journal for the next start.
  void Close(std::chrono::milliseconds bound);

  // Appends a write; its journal number, or 0 when the journal did not take it (closed, or
  // full in memory while the disk refuses), which has been reported.
  uint64_t Append(const TStoreRecord& record);
  // Calls done(true) once everything appended so far is durable, done(false) past a bound.
  void WhenKept(std::function<void(bool kept)> done);
  TWhenKept KeptFunction() {
    return [this](std::function<void(bool)> done) { WhenKept(std::move(done)); };
  }

  // Log rows in the journal after the record numbered `after` (a database's mark), dated within
  // [since, till], in journal order: what a read of that database does not see yet.
  struct TPendingRow {
    uint64_t Seq = 0;
    TLogTarget Target = TLogTarget::MainDatabase;
    bool WithOper = false;
    bool WithObject = false;
    TDeviceMsg Msg;
  };
  std::vector<TPendingRow> PendingLogRows(uint64_t after, TDateTime since, TDateTime till);
  QString JournalId() const { return journal_.Id(); }
  // Records up to here were stored in some database before (for a database without our mark).
  uint64_t CommittedFloor() const { return journal_.Committed(); }
  TEventJournal& Journal() { return journal_; }
  TStoreWriter& Writer() { return writer_; }

  // Waits until every record appended so far is stored (tests, tools, the end of the run).
  bool WaitStored(std::chrono::milliseconds bound);

  // ---- What the operator sees -----------------------------------------------------------
  struct TView {
    bool DatabaseAvailable = true;
    QString DatabaseError;
    uint64_t Waiting = 0;      // appended, not yet stored
    QString JournalError;      // the disk refuses the journal
    uint64_t Buffered = 0;     // held in memory meanwhile
  };
  TView View() const;
  // The status panel: empty while everything is stored or being stored in time.
  QString PanelText() const;
  // Brings the state up to date (the timer does it every half second; tests call it).
  void Tick();

  // Main thread: a failure the operator must see (caption, text), and lines for the internal log.
  std::function<void(const QString& caption, const QString& text)> Report;
  std::function<void(const QString& text)> Log;
  // Main thread: the panel text may have changed.
  std::function<void()> StatusChanged;
  // Main thread: the database answers again after it was away (connections of the main
  // thread to it are likely broken and are made again).
  std::function<void()> CameBack;
  // Main thread: cards whose stored status / position could not be written because another
  // transaction held the row; the console appends their state again a moment later.
  std::function<void(const std::vector<int32_t>& statusCards, const std::vector<int32_t>& positionCards)> Deferred;

  // A database call running longer than this counts as the database not answering.
  static constexpr double kStallSeconds = 5;
  // How long an answer waits for its record to become durable.
  static constexpr double kKeptBoundSeconds = 3;

 private:
  void ResolveKept();
  void Say(const QString& caption, const QString& text);
  void LogLine(const QString& text);

  TEventJournal journal_;
  TStoreWriter writer_;
  QTimer timer_;
  struct TWaiter {
    uint64_t Seq;
    std::function<void(bool)> Done;
    SteadyTime Deadline;
  };
  std::deque<TWaiter> waiters_;
  std::atomic<bool> durablePosted_{false};
  std::atomic<bool> statusPosted_{false};
  bool databaseDown_ = false;
  SteadyTime downSince_{};
  QString downText_;
  QString journalError_;
  uint64_t refusedReported_ = 0;
  QString lastPanel_;
};

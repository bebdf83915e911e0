#pragma once
// The database writer: takes the journal's durable records in order and in batches, and stores
// them on a thread and connections of its own, so the console never waits for the database.
//
// Each batch goes, in this order: log rows for the external log database (with that database's
// mark), log rows for day files (synced), then in one transaction of the main database the log
// rows, the cards' last statuses and positions in the batch, and the journal's mark. A crash or a
// failure between the steps writes nothing twice when the batch is taken again: the marks say
// what each database has, the day files carry the records' numbers in their reserved bytes.
//
// A database that cannot be reached, refuses or fails is a state, not a loss: the batch stays in
// the journal, the writer reconnects with a growing pause (1 s .. 5 s) and goes on where the
// mark says. A row the database will never take (a value it refuses) is reported and passed
// over, so one bad record never holds the rest. A card row held by another transaction (an open
// editor, another console) is not waited for: the card is handed back (OnDeferred) to be stored
// again with its state of that moment.
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TEventJournal;
class TThreadHost;

struct TStoreTarget {
  QString MainDatabase;      // a file (embedded engine) or host[/port]:path
  QString ExternalDatabase;  // the external log database
  QString User = QStringLiteral("SYSDBA");
  QString Password;
  QString ProgramFolder;     // where the day files' folder "log" is
  int ConnectTimeoutSeconds = 10;
};

struct TStoreWriterStatus {
  bool Available = false;  // connected, and the last attempt went in
  QString Error;           // why not, while not available
  uint64_t Committed = 0;  // every record up to this number is stored
  double BusySeconds = 0;  // how long the database call under way has run; 0: none
  bool ExternalFailed = false;  // the external log database failed: its rows go to the main one
};

class TStoreWriter {
 public:
  // Its thread is started through `threads`.
  TStoreWriter(TEventJournal& journal, TThreadHost& threads);
  ~TStoreWriter();  // Stop with no drain
  TStoreWriter(const TStoreWriter&) = delete;
  TStoreWriter& operator=(const TStoreWriter&) = delete;

  void Start(const TStoreTarget& target);
  bool Running() const { return thread_.joinable(); }
  // Stores what the journal holds until every record appended before the call is in, the
  // database turns out to be away, or `bound` passes; then ends the thread. A thread held up in
  // a database call past the bound is left behind (it touches nothing of ours when it wakes).
  // True when everything went in.
  bool Stop(std::chrono::milliseconds bound);

  TStoreWriterStatus Status() const;
  uint64_t Committed() const;
  // Waits (any thread but the writer's) until the record numbered seq is stored.
  bool WaitCommitted(uint64_t seq, std::chrono::milliseconds bound) const;

  // Called on the writer's thread: post to the main thread and return.
  std::function<void()> OnStatusChanged;
  // A failure the operator must see (caption, text).
  std::function<void(const QString&, const QString&)> OnReport;
  // Cards whose status / position rows were held by another transaction.
  std::function<void(const std::vector<int32_t>& statusCards, const std::vector<int32_t>& positionCards)> OnDeferred;

  struct TWorker;

 private:
  TEventJournal& journal_;
  TThreadHost& threads_;
  std::shared_ptr<TWorker> worker_;
  std::thread thread_;
};

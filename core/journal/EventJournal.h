#pragma once
// The journal: an append-only file of the writes the console owes its database, kept in the
// program folder ("journal/"), so that nothing the console accepted waits on the database or is
// lost when the database is away.
//
// Append() (any thread, normally the main thread) only copies the record into memory and wakes
// the journal's writing thread, which write()s it at once (a killed process loses nothing
// written) while a second thread fdatasync()s in groups: records that arrive during one sync
// go with the next, so the wait for durability is one sync, never a timer. Durable() tells how
// far everything is on disk; readers (the database writer, reads that must see everything)
// take records up to there.
//
// On disk: segment files named by their first sequence number (16 hex digits + ".jnl"), each a
// 32-byte header (magic, journal id, first sequence number) and records
//   u32 length | u32 crc32 (of length, sequence number and payload) | u64 sequence number | payload
// little-endian. A torn or corrupt tail of the newest segment (a crash in the middle of a
// write) is cut off when the journal is opened; sequence numbers go on from the last whole
// record. Segments whose records are all stored are deleted (never the newest one, which
// carries the sequence on). "committed" holds the last sequence number stored in the database.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class TThreadHost;

class TEventJournal {
 public:
  static constexpr size_t kMaxPayload = 64 * 1024;
  struct TOptions {
    int64_t SegmentBytes = 16 << 20;       // a new segment once the newest is this big
    int64_t MaxBufferedBytes = 256 << 20;  // records held in memory while the disk refuses them
  };

  // Its threads are started through `threads`.
  TEventJournal(QString folder, TThreadHost& threads) : TEventJournal(std::move(folder), threads, TOptions{}) {}
  TEventJournal(QString folder, TThreadHost& threads, TOptions options);
  ~TEventJournal();  // Close()
  TEventJournal(const TEventJournal&) = delete;
  TEventJournal& operator=(const TEventJournal&) = delete;

  // Makes the folder when missing, reads the segments, cuts a torn tail and starts the writing
  // threads. False with *error when the folder or the newest segment cannot be used.
  bool Open(QString* error);
  // Writes and syncs what was appended (as long as the disk takes it), then stops the threads.
  void Close();
  bool IsOpen() const { return open_; }
  QString Folder() const { return folder_; }
  // 32 hex digits, made when the journal is first created.
  QString Id() const { return id_; }

  // Appends a record; returns its sequence number, or 0 when the journal is closed, the payload
  // is larger than kMaxPayload, or MaxBufferedBytes are already waiting for a failing disk.
  uint64_t Append(const QByteArray& payload);
  uint64_t LastAppended() const { return appended_.load(); }
  uint64_t Durable() const { return durable_.load(); }
  // Waits until Durable() > after, or until the deadline or Close(); returns Durable().
  uint64_t WaitDurableAfter(uint64_t after, std::chrono::steady_clock::time_point deadline);

  // Called on the syncing thread each time Durable() advances (keep it short: post and return).
  std::function<void(uint64_t durable)> OnDurable;

  // The disk's state for the operator: empty when records are written; else why they are not.
  struct TState {
    QString Error;
    uint64_t Buffered = 0;  // records appended but not yet written
    uint64_t Refused = 0;   // records refused since Open (memory bound reached)
  };
  TState State() const;
  // Called on a journal thread when Error changes (set or cleared).
  std::function<void()> OnStateChanged;

  // ---- Reading --------------------------------------------------------------------------
  // Reads records with sequence numbers after `after`, up to Durable(), at most maxRecords, and
  // hands each to `take`. A cursor remembers where it stopped, so reading on is not a rescan.
  class TCursor {
   public:
    explicit TCursor(TEventJournal& journal) : journal_(journal) {}
    ~TCursor();
    TCursor(const TCursor&) = delete;
    TCursor& operator=(const TCursor&) = delete;
    // Returns how many were taken; false from take stops early (that record counts as read).
    size_t Read(uint64_t after, size_t maxRecords,
                const std::function<bool(uint64_t seq, const char* data, size_t size)>& take);

   private:
    bool Seek(uint64_t next);
    void CloseFile();
    TEventJournal& journal_;
    int fd_ = -1;
    uint64_t segmentFirst_ = 0;
    int64_t offset_ = 0;     // of the record numbered next_
    uint64_t next_ = 0;      // 0: not positioned
  };

  // While a pin lives no segment is deleted, so a reader can go back to any record after the
  // committed mark it saw when the pin was taken.
  class TPin {
   public:
    explicit TPin(TEventJournal& journal);
    ~TPin();
    TPin(const TPin&) = delete;
    TPin& operator=(const TPin&) = delete;

   private:
    TEventJournal& journal_;
  };

  // ---- The stored mark ------------------------------------------------------------------
  // Everything up to seq is stored in the database: kept in "committed" (not synced: the
  // database holds the real mark) and the segments it covers are deleted.
  void MarkCommitted(uint64_t seq);
  // The mark as read at Open and kept since.
  uint64_t Committed() const { return committed_.load(); }
  // Records after seq are still needed by another reader of the journal (the alarm cards'
  // checkpoint covers the records up to seq): no segment holding one is deleted, whatever the
  // stored mark. 0 keeps everything.
  void SetKeepAfter(uint64_t seq);
  uint64_t KeepAfter() const { return keepAfter_.load(); }

 private:
  struct TSegment {
    QString Path;
    int64_t Size = 0;
  };
  bool OpenSegments(QString* error);
  bool CreateNew(QString* error);
  bool ScanNewest(QString* error);
  bool StartSegment(uint64_t first, QString* error);  // under fdMutex_
  void WriteLoop();
  void SyncLoop();
  void SetError(const QString& text);
  void ReleaseSegments();
  QString SegmentPath(uint64_t first) const;

  const QString folder_;
  TThreadHost& threads_;
  const TOptions options_;
  QString id_;
  QByteArray idBytes_;
  bool open_ = false;

  // Appending: records wait in pending_ until the writing thread takes them.
  mutable std::mutex appendMutex_;
  std::condition_variable appendCv_;
  QByteArray pending_;
  uint64_t pendingLast_ = 0;   // sequence number of the last record in pending_
  uint64_t pendingCount_ = 0;
  uint64_t next_ = 1;
  uint64_t refused_ = 0;
  bool stopping_ = false;
  QString error_;

  std::atomic<uint64_t> appended_{0};
  std::atomic<uint64_t> written_{0};
  std::atomic<uint64_t> durable_{0};
  std::atomic<uint64_t> committed_{0};
  std::atomic<uint64_t> keepAfter_{UINT64_MAX};  // nobody else needs records: the stored mark decides
  std::mutex durableMutex_;
  std::condition_variable durableCv_;

  // The newest segment's descriptor: the syncing thread holds fdMutex_ while it syncs, the
  // writing thread while it starts a new segment.
  std::mutex fdMutex_;
  int fd_ = -1;
  int64_t fdSize_ = 0;
  uint64_t fdFirst_ = 0;
  std::condition_variable syncCv_;
  bool syncStop_ = false;

  // Segments by first sequence number; readers take it shared, deleting exclusive.
  mutable std::mutex segmentsMutex_;
  std::map<uint64_t, TSegment> segments_;
  int pins_ = 0;
  int committedFd_ = -1;

  std::thread writer_, syncer_;
};

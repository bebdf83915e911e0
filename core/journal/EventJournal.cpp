#include "core/journal/EventJournal.h"

#include <QDir>
#include <QRandomGenerator>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "platform/threads/ThreadHost.h"

namespace {

constexpr char kMagic[8] = {'S', 'R', 'T', 'N', 'J', 'N', 'L', '1'};
constexpr int64_t kHeaderSize = 32;  // magic 8, id 16, first sequence number 8
constexpr int64_t kRecordHead = 16;  // length 4, crc 4, sequence number 8

QString ErrnoText(const char* what, int err) {
  return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(err)));
}

uint32_t RecordCrc(uint32_t length, uint64_t seq, const char* payload) {
  unsigned char head[12];
  qToLittleEndian<quint32>(length, head);
  qToLittleEndian<quint64>(seq, head + 4);
  uLong crc = crc32(0L, head, sizeof head);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(payload), length);
  return uint32_t(crc);
}

// Reads exactly n bytes at offset; false on a short read (the end of what is written).
bool ReadAt(int fd, int64_t offset, char* to, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, to + done, n - done, off_t(offset + int64_t(done)));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += size_t(r);
  }
  return true;
}

bool WriteAll(int fd, const char* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += size_t(w);
  }
  return true;
}

void SyncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

struct TRecordHead {
  uint32_t Length = 0;
  uint32_t Crc = 0;
  uint64_t Seq = 0;
};

TRecordHead DecodeHead(const char* b) {
  return {qFromLittleEndian<quint32>(b), qFromLittleEndian<quint32>(b + 4), qFromLittleEndian<quint64>(b + 8)};
}

}  // namespace

TEventJournal::TEventJournal(QString folder, TThreadHost& threads, TOptions options)
    : folder_(std::move(folder)), threads_(threads), options_(options) {}

TEventJournal::~TEventJournal() { Close(); }

QString TEventJournal::SegmentPath(uint64_t first) const {
  return folder_ + QStringLiteral("/%1.jnl").arg(first, 16, 16, QLatin1Char('0'));
}

bool TEventJournal::Open(QString* error) {
  if (open_) return true;
  if (!QDir().mkpath(folder_)) {
    if (error) *error = QStringLiteral("%1: the folder cannot be made").arg(folder_);
    return false;
  }
  if (!OpenSegments(error)) return false;
  const QByteArray committedPath = QFile::encodeName(folder_ + QStringLiteral("/committed"));
  committedFd_ = ::open(committedPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (committedFd_ >= 0) {
    char b[8];
    if (ReadAt(committedFd_, 0, b, 8)) committed_ = std::min<uint64_t>(qFromLittleEndian<quint64>(b), written_.load());
  }
  stopping_ = false;
  syncStop_ = false;
  open_ = true;
  writer_ = std::thread([this] { WriteLoop(); });
  syncer_ = std::thread([this] { SyncLoop(); });
  return true;
}

bool TEventJournal::OpenSegments(QString* error) {
  segments_.clear();
  const QStringList names = QDir(folder_).entryList({QStringLiteral("*.jnl")}, QDir::Files, QDir::Name);
  for (const QString& name : names) {
    bool ok = false;
    const uint64_t first = name.left(name.size() - 4).toULongLong(&ok, 16);
    if (!ok || name.size() != 20 || first == 0) continue;  // not ours
    segments_[first] = TSegment{folder_ + u'/' + name, 0};
  }
  if (segments_.empty()) return CreateNew(error);
  return ScanNewest(error);
}

bool TEventJournal::CreateNew(QString* error) {
  QByteArray id(16, '\0');
  QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(id.data()),
                                       reinterpret_cast<quint32*>(id.data() + id.size()));
  idBytes_ = id;
  id_ = QString::fromLatin1(id.toHex());
  next_ = 1;
  appended_ = written_ = durable_ = 0;
  std::lock_guard<std::mutex> lock(fdMutex_);
  return StartSegment(1, error);
}

// The newest segment: its id and first number from the header, then every whole record; the
// first torn or corrupt one and all after it are cut off.
bool TEventJournal::ScanNewest(QString* error) {
  auto newest = std::prev(segments_.end());
  const QByteArray path = QFile::encodeName(newest->second.Path);
  const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = newest->second.Path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  char header[kHeaderSize];
  if (!ReadAt(fd, 0, header, kHeaderSize) || std::memcmp(header, kMagic, 8) != 0 ||
      qFromLittleEndian<quint64>(header + 24) != newest->first) {
    struct stat st {};
    const bool torn = ::fstat(fd, &st) == 0 && st.st_size < kHeaderSize;
    ::close(fd);
    // A segment cut short while it was being started holds no record: the one before goes on.
    if (torn) {
      ::unlink(path.constData());
      segments_.erase(newest);
      // Only one, cut short as the journal was first made: it never held a record.
      return segments_.empty() ? CreateNew(error) : ScanNewest(error);
    }
    if (error) *error = newest->second.Path + QStringLiteral(": not a journal segment of this console");
    return false;
  }
  idBytes_ = QByteArray(header + 8, 16);
  id_ = QString::fromLatin1(idBytes_.toHex());
  uint64_t expected = newest->first;
  int64_t offset = kHeaderSize;
  QByteArray payload;
  for (;;) {
    char head[kRecordHead];
    if (!ReadAt(fd, offset, head, kRecordHead)) break;
    const TRecordHead h = DecodeHead(head);
    if (h.Seq != expected || h.Length > kMaxPayload) break;
    payload.resize(h.Length);
    if (!ReadAt(fd, offset + kRecordHead, payload.data(), h.Length)) break;
    if (RecordCrc(h.Length, h.Seq, payload.constData()) != h.Crc) break;
    offset += kRecordHead + h.Length;
    ++expected;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > offset) {
    if (::ftruncate(fd, off_t(offset)) != 0) {
      ::close(fd);
      if (error) *error = newest->second.Path + QStringLiteral(": the torn end cannot be cut off: ") +
                          QString::fromLocal8Bit(std::strerror(errno));
      return false;
    }
  }
  ::fdatasync(fd);
  if (::lseek(fd, 0, SEEK_END) < 0) {
    ::close(fd);
    if (error) *error = newest->second.Path + QStringLiteral(": cannot seek");
    return false;
  }
  fd_ = fd;
  fdSize_ = offset;
  fdFirst_ = newest->first;
  newest->second.Size = offset;
  next_ = expected;
  appended_ = written_ = durable_ = expected - 1;
  return true;
}

bool TEventJournal::StartSegment(uint64_t first, QString* error) {
  const QString name = SegmentPath(first);
  const int fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = name + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  char header[kHeaderSize];
  std::memcpy(header, kMagic, 8);
  std::memcpy(header + 8, idBytes_.constData(), 16);
  qToLittleEndian<quint64>(first, header + 24);
  if (!WriteAll(fd, header, kHeaderSize) || ::fdatasync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(QFile::encodeName(name).constData());
    if (error) *error = name + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
    return false;
  }
  SyncFolder(folder_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  fdSize_ = kHeaderSize;
  fdFirst_ = first;
  std::lock_guard<std::mutex> lock(segmentsMutex_);
  segments_[first] = TSegment{name, kHeaderSize};
  return true;
}

uint64_t TEventJournal::Append(const QByteArray& payload) {
  if (size_t(payload.size()) > kMaxPayload) return 0;
  std::unique_lock<std::mutex> lock(appendMutex_);
  if (!open_ || stopping_) return 0;
  if (pending_.size() + payload.size() > options_.MaxBufferedBytes) {
    ++refused_;
    return 0;
  }
  const uint64_t seq = next_++;
  const qsizetype at = pending_.size();
  pending_.resize(at + kRecordHead + payload.size());
  char* b = pending_.data() + at;
  qToLittleEndian<quint32>(quint32(payload.size()), b);
  qToLittleEndian<quint32>(RecordCrc(uint32_t(payload.size()), seq, payload.constData()), b + 4);
  qToLittleEndian<quint64>(seq, b + 8);
  std::memcpy(b + kRecordHead, payload.constData(), size_t(payload.size()));
  pendingLast_ = seq;
  ++pendingCount_;
  appended_.store(seq);
  lock.unlock();
  appendCv_.notify_one();
  return seq;
}

void TEventJournal::WriteLoop() {
  QByteArray batch;
  for (;;) {
    uint64_t last = 0;
    {
      std::unique_lock<std::mutex> lock(appendMutex_);
      appendCv_.wait(lock, [this] { return !pending_.isEmpty() || stopping_; });
      if (pending_.isEmpty()) break;
      batch.swap(pending_);
      pending_.clear();
      last = pendingLast_;
      pendingCount_ = 0;
    }
    size_t done = 0;
    int failures = 0;
    while (done < size_t(batch.size())) {
      const ssize_t w = ::write(fd_, batch.constData() + done, size_t(batch.size()) - done);
      if (w > 0) {
        done += size_t(w);
        fdSize_ += w;
        continue;
      }
      if (w < 0 && errno == EINTR) continue;
      SetError(ErrnoText("write", w < 0 ? errno : ENOSPC));
      std::unique_lock<std::mutex> lock(appendMutex_);
      // A disk that refuses: try again every half second; at Close give it a few more tries.
      if (stopping_ && ++failures > 6) {
        error_ = QStringLiteral("%1 records were not written: %2").arg(last - written_.load()).arg(error_);
        return;
      }
      appendCv_.wait_for(lock, std::chrono::milliseconds(500));
    }
    batch.clear();
    SetError(QString());
    written_.store(last);
    {
      std::lock_guard<std::mutex> lock(durableMutex_);
    }
    syncCv_.notify_one();
    if (fdSize_ >= options_.SegmentBytes) {
      std::lock_guard<std::mutex> lock(fdMutex_);
      if (::fdatasync(fd_) == 0) {
        uint64_t d = durable_.load();
        while (d < last && !durable_.compare_exchange_weak(d, last)) {
        }
        durableCv_.notify_all();
        if (OnDurable) OnDurable(last);
        QString error;
        if (!StartSegment(last + 1, &error)) SetError(error);  // the old segment goes on
      }
    }
  }
}

void TEventJournal::SyncLoop() {
  for (;;) {
    uint64_t target = 0;
    {
      std::unique_lock<std::mutex> lock(durableMutex_);
      syncCv_.wait(lock, [this] { return written_.load() > durable_.load() || syncStop_; });
      target = written_.load();
      if (target <= durable_.load()) break;  // stopping with nothing left
    }
    int r;
    {
      std::lock_guard<std::mutex> lock(fdMutex_);
      r = ::fdatasync(fd_);
    }
    if (r != 0) {
      SetError(ErrnoText("fdatasync", errno));
      std::unique_lock<std::mutex> lock(durableMutex_);
      syncCv_.wait_for(lock, std::chrono::milliseconds(500), [this] { return syncStop_; });
      if (syncStop_) break;
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(durableMutex_);
      uint64_t d = durable_.load();
      while (d < target && !durable_.compare_exchange_weak(d, target)) {
      }
    }
    durableCv_.notify_all();
    if (OnDurable) OnDurable(target);
  }
}

uint64_t TEventJournal::WaitDurableAfter(uint64_t after, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(durableMutex_);
  durableCv_.wait_until(lock, deadline, [&] { return durable_.load() > after || syncStop_; });
  return durable_.load();
}

void TEventJournal::SetError(const QString& text) {
  bool changed;
  {
    std::lock_guard<std::mutex> lock(appendMutex_);
    changed = error_ != text;
    error_ = text;
  }
  if (changed && OnStateChanged) OnStateChanged();
}

TEventJournal::TState TEventJournal::State() const {
  std::lock_guard<std::mutex> lock(appendMutex_);
  TState s;
  s.Error = error_;
  s.Buffered = appended_.load() - written_.load();
  s.Refused = refused_;
  return s;
}

void TEventJournal::Close() {
  if (!open_) return;
  {
    std::lock_guard<std::mutex> lock(appendMutex_);
    stopping_ = true;
  }
  appendCv_.notify_all();
  if (writer_.joinable()) writer_.join();
  {
    std::lock_guard<std::mutex> lock(durableMutex_);
    syncStop_ = true;
  }
  syncCv_.notify_all();
  durableCv_.notify_all();
  if (syncer_.joinable()) syncer_.join();
  std::lock_guard<std::mutex> lock(fdMutex_);
  if (fd_ >= 0) {
    if (::fdatasync(fd_) == 0) {
      durable_.store(written_.load());
      if (OnDurable) OnDurable(durable_.load());
    }
    ::close(fd_);
    fd_ = -1;
  }
  if (committedFd_ >= 0) {
    ::close(committedFd_);
    committedFd_ = -1;
  }
  open_ = false;
}

void TEventJournal::MarkCommitted(uint64_t seq) {
  uint64_t c = committed_.load();
  while (c < seq && !committed_.compare_exchange_weak(c, seq)) {
  }
  if (committedFd_ >= 0) {
    char b[8];
    qToLittleEndian<quint64>(committed_.load(), b);
    if (::pwrite(committedFd_, b, 8, 0) != 8) {
      // Only a hint for a database that has no mark of this journal yet: nothing to stop for.
    }
  }
  ReleaseSegments();
}

void TEventJournal::SetKeepAfter(uint64_t seq) {
  keepAfter_.store(seq);
  ReleaseSegments();
}

void TEventJournal::ReleaseSegments() {
  std::lock_guard<std::mutex> lock(segmentsMutex_);
  if (pins_ > 0) return;
  const uint64_t committed = std::min(committed_.load(), keepAfter_.load());
  while (segments_.size() > 1) {
    auto first = segments_.begin();
    const uint64_t lastInFirst = std::next(first)->first - 1;
    if (lastInFirst > committed) break;
    ::unlink(QFile::encodeName(first->second.Path).constData());
    segments_.erase(first);
  }
}

TEventJournal::TPin::TPin(TEventJournal& journal) : journal_(journal) {
  std::lock_guard<std::mutex> lock(journal_.segmentsMutex_);
  ++journal_.pins_;
}

TEventJournal::TPin::~TPin() {
  {
    std::lock_guard<std::mutex> lock(journal_.segmentsMutex_);
    --journal_.pins_;
  }
  journal_.ReleaseSegments();
}

// ---- Cursor -----------------------------------------------------------------------------

TEventJournal::TCursor::~TCursor() { CloseFile(); }

void TEventJournal::TCursor::CloseFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  next_ = 0;
}

// Positions on the record numbered `next` (or the first one kept after it, when the records
// before were deleted). False when no segment can be opened.
bool TEventJournal::TCursor::Seek(uint64_t next) {
  CloseFile();
  QString path;
  {
    std::lock_guard<std::mutex> lock(journal_.segmentsMutex_);
    if (journal_.segments_.empty()) return false;
    auto it = journal_.segments_.upper_bound(next);
    if (it != journal_.segments_.begin()) --it;
    segmentFirst_ = it->first;
    path = it->second.Path;
  }
  fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  offset_ = kHeaderSize;
  next_ = segmentFirst_;
  char head[kRecordHead];
  while (next_ < next) {
    if (!ReadAt(fd_, offset_, head, kRecordHead)) break;
    const TRecordHead h = DecodeHead(head);
    if (h.Seq != next_) break;
    offset_ += kRecordHead + h.Length;
    ++next_;
  }
  return true;
}

size_t TEventJournal::TCursor::Read(uint64_t after, size_t maxRecords,
                                     const std::function<bool(uint64_t, const char*, size_t)>& take) {
  const uint64_t limit = journal_.Durable();
  if (after >= limit || maxRecords == 0) return 0;
  if (fd_ < 0 || next_ != after + 1) {
    if (!Seek(after + 1)) return 0;
  }
  size_t taken = 0;
  QByteArray payload;
  while (taken < maxRecords && next_ <= limit) {
    char head[kRecordHead];
    bool ok = ReadAt(fd_, offset_, head, kRecordHead);
    TRecordHead h;
    if (ok) {
      h = DecodeHead(head);
      ok = h.Seq == next_ && h.Length <= kMaxPayload;
    }
    if (!ok) {
      // The end of this segment: the next one starts with the number we want.
      bool moved = false;
      {
        std::lock_guard<std::mutex> lock(journal_.segmentsMutex_);
        moved = journal_.segments_.count(next_) != 0 && next_ != segmentFirst_;
      }
      if (!moved) break;
      const uint64_t want = next_;
      if (!Seek(want) || next_ != want) break;
      continue;
    }
    payload.resize(h.Length);
    if (!ReadAt(fd_, offset_ + kRecordHead, payload.data(), h.Length) ||
        RecordCrc(h.Length, h.Seq, payload.constData()) != h.Crc)
      break;
    offset_ += kRecordHead + h.Length;
    ++next_;
    ++taken;
    if (!take(h.Seq, payload.constData(), size_t(h.Length))) break;
  }
  return taken;
}

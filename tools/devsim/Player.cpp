#include "tools/devsim/Player.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <QFile>
#include <cstring>

#include "core/receivers/FrameDecoders.h"

namespace devsim {

std::atomic<bool> Player::stopRequested{false};

namespace {
int64_t monotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
QString hex(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ')); }
int fromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 15); }
}  // namespace

Player::Player(const Options& o, QTextStream& out) : o_(o), out_(out), rand_(o.seed) {}

Player::~Player() {
  if (sock_ >= 0) ::close(sock_);
  if (!o_.linkPath.isEmpty()) QFile::remove(o_.linkPath);
}

bool Player::Start(QString* error) {
  if (o_.device == Device::Virta) {
    out_ << "virta " << o_.socketPath << Qt::endl;
    return true;
  }
  if (!pty_.Open()) {
    *error = QStringLiteral("cannot create a pty: ") + pty_.ErrorString();
    return false;
  }
  if (!o_.linkPath.isEmpty()) {
    QFile::remove(o_.linkPath);
    if (!QFile::link(pty_.SlavePath(), o_.linkPath)) {
      *error = QStringLiteral("cannot make the link ") + o_.linkPath;
      return false;
    }
  }
  out_ << DeviceName(o_.device) << ' ' << pty_.SlavePath() << Qt::endl;
  return true;
}

bool Player::ConnectSocket() {
  if (sock_ >= 0) return true;
  const QByteArray path = QFile::encodeName(o_.socketPath);
  sockaddr_un addr{};
  if (size_t(path.size()) >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path, path.constData(), size_t(path.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return false;
  }
  sock_ = fd;
  out_ << "connected" << Qt::endl;
  return true;
}

// Waits (answering the console meanwhile) until the console has the port open; a fresh open
// gets a short settle time, since the console flushes the port as it opens it.
bool Player::EnsurePeer() {
  bool waited = false;
  for (;;) {
    if (stopRequested) return false;
    const bool up = o_.device == Device::Virta ? ConnectSocket() : pty_.PeerOpen();
    if (up) break;
    if (!waited) out_ << "waiting for the console" << Qt::endl;
    waited = true;
    usleep(50 * 1000);
  }
  if (waited || o_.device != Device::Virta) {
    static bool settled = false;
    if (waited || !settled) {
      settled = true;
      if (o_.device != Device::Virta) out_ << "console opened the port" << Qt::endl;
      Service(o_.settleMs);
    }
  }
  return true;
}

void Player::Service(int ms) {
  const int64_t deadline = monotonicMs() + ms;
  for (;;) {
    const int64_t left = deadline - monotonicMs();
    if (left <= 0 || stopRequested) return;
    if (o_.device == Device::Virta) {
      usleep(useconds_t(std::min<int64_t>(left, 50)) * 1000);
      continue;
    }
    uint8_t buf[256];
    const int n = pty_.Read(buf, sizeof buf, int(std::min<int64_t>(left, 50)));
    if (n > 0) OnConsoleBytes(buf, n);
  }
}

void Player::OnConsoleBytes(const uint8_t* b, int n) {
  if (o_.device != Device::Indicator) return;  // the other receivers only talk
  fromConsole_.append(reinterpret_cast<const char*>(b), n);
  while (!fromConsole_.isEmpty()) {
    const uint8_t first = uint8_t(fromConsole_[0]);
    if (first == kIndicatorPoll) {
      fromConsole_.remove(0, 1);
      out_ << "poll" << Qt::endl;
      if (!queued_.isEmpty()) {
        Send(queued_);
        queued_.clear();
      }
    } else if (first == kIndicatorSetClock) {
      if (fromConsole_.size() < 6) return;
      const auto* c = reinterpret_cast<const uint8_t*>(fromConsole_.constData());
      const bool ok = (c[1] ^ c[2] ^ c[3] ^ c[4]) == c[5];
      out_ << QStringLiteral("clock %1 %2.%3.%4 %5")
                  .arg(fromBcd(c[1]), 2, 10, QChar(u'0'))
                  .arg(fromBcd(c[2]), 2, 10, QChar(u'0'))
                  .arg(fromBcd(c[3]), 2, 10, QChar(u'0'))
                  .arg(fromBcd(c[4]), 2, 10, QChar(u'0'))
                  .arg(ok ? QStringLiteral("ok") : QStringLiteral("bad-checksum"))
           << Qt::endl;
      fromConsole_.remove(0, 6);
    } else {
      out_ << "unknown byte " << hex(fromConsole_.left(1)) << Qt::endl;
      fromConsole_.remove(0, 1);
    }
  }
}

void Player::Send(const QByteArray& bytes) {
  if (!pty_.Write(bytes)) out_ << "write failed" << Qt::endl;
}

void Player::SendLine(const QByteArray& line) {
  if (!ConnectSocket()) return;
  const QByteArray l = line + '\n';
  if (::send(sock_, l.constData(), size_t(l.size()), MSG_NOSIGNAL) != l.size()) {
    ::close(sock_);
    sock_ = -1;
    out_ << "decoder socket closed" << Qt::endl;
  }
}

void Player::Play(const Action& a) {
  const Event& e = a.event;
  if (o_.device == Device::Virta) {
    if (a.kind == Action::Wait) return Service(int(a.seconds * 1000));
    if (a.kind == Action::Level) return SendLine("LVL " + QByteArray::number(e.level));
    if (a.kind == Action::Line) return SendLine(a.bytes);  // malformed lines on purpose
    if (a.kind == Action::Send) {
      const int sc = e.startCode >= 0 ? e.startCode : o_.startCode;
      out_ << QStringLiteral("event %1 %2").arg(e.obj).arg(e.code) << Qt::endl;
      return SendLine("EVT " + QByteArray::number(VirtaFrameWord(e)) + ' ' + QByteArray::number(sc) +
                      ' ' + QByteArray::number(e.level));
    }
    out_ << "not for this device, skipped" << Qt::endl;
    return;
  }
  QByteArray bytes;
  switch (a.kind) {
    case Action::Wait:
      return Service(int(a.seconds * 1000));
    case Action::Level:
    case Action::Line:
      out_ << "not for this device, skipped" << Qt::endl;
      return;
    case Action::Send:
      bytes = FrameFor(o_.device, e);
      break;
    case Action::Cut: {
      const QByteArray f = FrameFor(o_.device, e);
      bytes = f.left(a.count >= 0 ? a.count : f.size() - 1);
      break;
    }
    case Action::Noise:
      for (int i = 0; i < a.count; ++i) {
        rand_ = rand_ * 1103515245u + 12345u;
        bytes.append(char(rand_ >> 16));
      }
      break;
    case Action::Raw:
      bytes = a.bytes;
      break;
    case Action::BadTrailer:
      bytes = ModrinFrame(e, true, false);
      break;
    case Action::BadDigit:
      bytes = ModrinFrame(e, false, true);
      break;
  }
  if (a.kind == Action::Send) out_ << QStringLiteral("event %1 %2").arg(e.obj).arg(e.code) << Qt::endl;
  if (o_.device == Device::Indicator && a.kind == Action::Send) {
    queued_ += bytes;  // handed over at the next poll
    return;
  }
  out_ << "sent " << hex(bytes) << Qt::endl;
  Send(bytes);
}

void Player::Run() {
  do {
    for (const Action& a : o_.scenario.actions) {
      if (!EnsurePeer()) return;
      Play(a);
    }
  } while (o_.loop && !stopRequested);
  out_ << "done" << Qt::endl;
  if (o_.exitWhenDone) {
    Service(500);  // let the last bytes be read
    return;
  }
  // Keep the device alive (answering polls) until stopped.
  while (!stopRequested) Service(200);
}

}  // namespace devsim

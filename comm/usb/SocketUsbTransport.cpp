#include "comm/usb/SocketUsbTransport.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>

#include "platform/paths/ProgramFolder.h"
#include "platform/serial/SerialPort.h"

namespace {
constexpr size_t kMaxHello = 300;
constexpr int kHelloWaitMs = 200;
}  // namespace

QString SocketUsbTransportPath(const QString& programFolder) {
  return FolderPath(programFolder, QStringLiteral("usb-receivers.sock"));
}

TSocketUsbTransport::~TSocketUsbTransport() {
  for (TPeer& p : peers_) ::close(p.fd);
  if (listen_ >= 0) {
    ::close(listen_);
    ::unlink(QFile::encodeName(path_).constData());
  }
}

bool TSocketUsbTransport::Listen(const QString& path, QString* error) {
  auto fail = [&](const QString& what, int e) {
    if (error) *error = what + QStringLiteral(" ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(e));
    return false;
  };
  const QByteArray p = QFile::encodeName(path);
  sockaddr_un addr{};
  if (size_t(p.size()) >= sizeof addr.sun_path) return fail(QStringLiteral("socket name too long"), ENAMETOOLONG);
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path, p.constData(), size_t(p.size()));
  struct stat st {};
  if (lstat(p.constData(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return fail(QStringLiteral("not a socket:"), EEXIST);
    ::unlink(p.constData());
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(QStringLiteral("socket"), errno);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(p.constData(), 0600) != 0 ||
      ::listen(fd, 8) != 0) {
    const int e = errno;
    ::close(fd);
    return fail(QStringLiteral("listen"), e);
  }
  listen_ = fd;
  path_ = path;
  return true;
}

void TSocketUsbTransport::AcceptPending() {
  for (;;) {
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (int(peers_.size()) >= kMaxReceivers || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
        cred.uid != getuid()) {
      ::close(fd);
      continue;
    }
    TPeer peer;
    peer.fd = fd;
    peer.id = next_++;
    peers_.push_back(std::move(peer));
  }
}

void TSocketUsbTransport::ReadHellos() {
  const int64_t deadline = serial::monotonicMs() + kHelloWaitMs;
  for (TPeer& p : peers_) {
    while (!p.named && !p.gone) {
      char c;
      const ssize_t n = ::read(p.fd, &c, 1);
      if (n == 1) {
        if (c == '\n') {
          if (p.hello.rfind("RECEIVER ", 0) == 0 && p.hello.size() > 9) {
            p.serial = p.hello.substr(9, 256);
            p.named = true;
          } else {
            p.gone = true;  // not a receiver
          }
        } else if (p.hello.size() < kMaxHello) {
          p.hello += c;
        } else {
          p.gone = true;
        }
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        p.gone = true;
        break;
      }
      const int64_t left = deadline - serial::monotonicMs();
      if (left <= 0) break;  // named at a later count
      pollfd pf{p.fd, POLLIN, 0};
      ::poll(&pf, 1, int(left));
    }
  }
}

void TSocketUsbTransport::Sweep() {
  // A receiver that is not open and whose peer hung up is unplugged.
  for (TPeer& p : peers_) {
    if (p.gone || !p.named) continue;
    pollfd pf{p.fd, POLLIN, 0};
    if (::poll(&pf, 1, 0) > 0 && (pf.revents & (POLLHUP | POLLERR))) p.gone = true;
  }
  for (size_t i = peers_.size(); i-- > 0;) {
    if (peers_[i].gone && !peers_[i].open) {
      ::close(peers_[i].fd);
      peers_.erase(peers_.begin() + long(i));
    }
  }
}

std::vector<TSocketUsbTransport::TPeer*> TSocketUsbTransport::Attached() {
  std::vector<TPeer*> out;
  for (TPeer& p : peers_)
    if (p.named && !p.gone) out.push_back(&p);
  return out;
}

TSocketUsbTransport::TPeer* TSocketUsbTransport::Peer(THandle h) {
  for (TPeer& p : peers_)
    if (p.id == h && p.open) return &p;
  return nullptr;
}

int TSocketUsbTransport::GetNumDevices(uint32_t* count) {
  *count = 0;
  if (listen_ < 0) return kUsbSystemError;
  AcceptPending();
  ReadHellos();
  Sweep();
  *count = uint32_t(Attached().size());
  return *count ? kUsbSuccess : kUsbDeviceNotFound;
}

int TSocketUsbTransport::GetProductString(uint32_t index, std::string* serial) {
  const std::vector<TPeer*> a = Attached();
  if (index >= a.size()) return kUsbDeviceNotFound;
  *serial = a[index]->serial;
  return kUsbSuccess;
}

int TSocketUsbTransport::Open(uint32_t index, THandle* handle) {
  *handle = 0;
  const std::vector<TPeer*> a = Attached();
  if (index >= a.size() || a[index]->open) return kUsbDeviceNotFound;
  a[index]->open = true;
  *handle = a[index]->id;
  return kUsbSuccess;
}

int TSocketUsbTransport::Write(THandle handle, uint8_t byte) {
  TPeer* p = Peer(handle);
  if (!p) return kUsbInvalidHandle;
  if (p->gone) return kUsbWriteError;
  // Whatever a previous, timed-out exchange left behind is not the answer to this request.
  char junk[64];
  while (::recv(p->fd, junk, sizeof junk, MSG_DONTWAIT) > 0) {
  }
  if (::send(p->fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
    p->gone = true;
    return kUsbWriteError;
  }
  return kUsbSuccess;
}

int TSocketUsbTransport::Read(THandle handle, uint8_t reply[kReplySize]) {
  TPeer* p = Peer(handle);
  if (!p) return kUsbInvalidHandle;
  if (p->gone) return kUsbReadError;
  int got = 0;
  const int64_t deadline = serial::monotonicMs() + timeoutMs_;
  while (got < kReplySize) {
    const ssize_t n = ::recv(p->fd, reply + got, size_t(kReplySize - got), MSG_DONTWAIT);
    if (n > 0) {
      got += int(n);
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      p->gone = true;
      return kUsbReadError;
    }
    const int64_t left = deadline - serial::monotonicMs();
    if (left <= 0) return kUsbReadError;
    pollfd pf{p->fd, POLLIN, 0};
    ::poll(&pf, 1, int(left));
  }
  return kUsbSuccess;
}

int TSocketUsbTransport::Close(THandle handle) {
  TPeer* p = Peer(handle);
  if (!p) return kUsbInvalidHandle;
  p->open = false;
  if (p->gone) Sweep();
  return kUsbSuccess;
}

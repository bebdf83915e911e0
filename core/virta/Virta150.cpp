#include "core/virta/Virta150.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/paths/ProgramFolder.h"

namespace {

constexpr int kMaxClients = 8;
constexpr int kMaxLine = 256;

bool parseNumber(const QByteArray& s, uint32_t* out) {
  bool ok = false;
  const qulonglong v = s.startsWith("0x") || s.startsWith("0X") ? s.mid(2).toULongLong(&ok, 16)
                                                                 : s.toULongLong(&ok, 10);
  if (!ok || v > 0xFFFFFFFFull) return false;
  *out = uint32_t(v);
  return true;
}

}  // namespace

// The listening socket and its reader thread.
class TVirta150::Reader {
 public:
  Reader(HWND32 window, int startCode, int listenFd, int wakeFd)
      : window_(window), startCode_(uint32_t(startCode) & 0xFF), listen_(listenFd), wake_(wakeFd) {
    evt_ = RegisterWindowMessage("Virt_Evt");
    lvl_ = RegisterWindowMessage("Virt_Lvl");
    thread_ = std::thread([this] { Run(); });
  }
  ~Reader() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
    thread_.join();
    for (auto& c : clients_) ::close(c.fd);
    ::close(listen_);
    ::close(wake_);
  }

 private:
  struct Client {
    int fd;
    QByteArray buf;
    bool skipping = false;  // inside an overlong line
  };

  void Handle(const QByteArray& line) {
    TVirtaLine l;
    if (!ParseVirtaLine(line, &l)) return;
    if (l.kind == TVirtaLine::Level) {
      PostMessage(window_, lvl_, l.level, 0);
    } else if (l.startCode == startCode_) {
      PostMessage(window_, evt_, l.word, intptr_t((startCode_ << 16) | (l.level & 0xFF)));
    }
  }

  void Accept() {
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (int(clients_.size()) >= kMaxClients ||
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
      ::close(fd);
      return;
    }
    clients_.push_back({fd, {}, false});
  }

  // False when the client is gone.
  bool ReadClient(Client& c) {
    char tmp[512];
    const ssize_t n = ::read(c.fd, tmp, sizeof tmp);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
    if (n < 0) return true;
    for (ssize_t i = 0; i < n; ++i) {
      if (tmp[i] == '\n') {
        if (!c.skipping) Handle(c.buf);
        c.buf.clear();
        c.skipping = false;
      } else if (!c.skipping) {
        c.buf.append(tmp[i]);
        if (c.buf.size() > kMaxLine) {
          c.buf.clear();
          c.skipping = true;
        }
      }
    }
    return true;
  }

  void Run() {
    for (;;) {
      std::vector<pollfd> fds{{wake_, POLLIN, 0}, {listen_, POLLIN, 0}};
      for (const auto& c : clients_) fds.push_back({c.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents) return;
      for (size_t i = clients_.size(); i-- > 0;) {
        if (fds[i + 2].revents && !ReadClient(clients_[i])) {
          ::close(clients_[i].fd);
          clients_.erase(clients_.begin() + long(i));
        }
      }
      if (fds[1].revents & POLLIN) Accept();
    }
  }

  HWND32 window_;
  uint32_t startCode_;
  int listen_, wake_;
  uint32_t evt_ = 0, lvl_ = 0;
  std::vector<Client> clients_;
  std::thread thread_;
};


bool ParseVirtaLine(const QByteArray& raw, TVirtaLine* out) {
  const QList<QByteArray> w = raw.simplified().split(' ');
  if (w.size() == 4 && w[0] == "EVT") {
    out->kind = TVirtaLine::Event;
    return parseNumber(w[1], &out->word) && parseNumber(w[2], &out->startCode) &&
           out->startCode <= 0xFFFF && parseNumber(w[3], &out->level) && out->level <= 255;
  }
  if (w.size() == 2 && w[0] == "LVL") {
    out->kind = TVirtaLine::Level;
    return parseNumber(w[1], &out->level) && out->level <= 40;
  }
  return false;
}

QString Virta150SocketPath(const QString& programFolder) {
  return FolderPath(programFolder, QStringLiteral("virta150.sock"));
}

TVirta150::TVirta150(QString programFolder) : socketPath_(Virta150SocketPath(programFolder)) {}

TVirta150::~TVirta150() { Close(); }

int TVirta150::Open(HWND32 window, int startCode) {
  std::lock_guard lk(lock_);
  reader_.reset();
  const QByteArray path = QFile::encodeName(socketPath_);
  sockaddr_un addr{};
  if (size_t(path.size()) >= sizeof addr.sun_path) return ENAMETOOLONG;
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path, path.constData(), size_t(path.size()));
  // A socket left by an earlier run is replaced; any other file there is not touched.
  struct stat st {};
  if (lstat(path.constData(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return EEXIST;
    ::unlink(path.constData());
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return errno;
  // Peers are checked one by one (same user), so the short time before chmod does no harm.
  const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  const int err = errno;
  if (bound != 0 || ::chmod(path.constData(), 0600) != 0 || ::listen(fd, 4) != 0) {
    const int e = bound != 0 ? err : errno;
    ::close(fd);
    return e ? e : EIO;
  }
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    const int e = errno;
    ::close(fd);
    return e;
  }
  reader_ = std::make_unique<Reader>(window, startCode, fd, wake);
  return 0;
}

void TVirta150::Close() {
  std::lock_guard lk(lock_);
  if (!reader_) return;
  reader_.reset();
  ::unlink(QFile::encodeName(socketPath_).constData());
}

bool TVirta150::IsOpen() const {
  std::lock_guard lk(lock_);
  return reader_ != nullptr;
}

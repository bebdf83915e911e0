#include "platform/serial/PtyPair.h"
#include "platform/serial/SerialPort.h"

#include <asm/termbits.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <QByteArray>

namespace serial {

namespace {
void makeRaw(int fd) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return;
  t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~tcflag_t(OPOST);
  t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  ioctl(fd, TCSETS2, &t);
}
}  // namespace

PtyPair::~PtyPair() { Close(); }

bool PtyPair::Open() {
  Close();
  int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) {
    error_ = QString::fromLocal8Bit(strerror(errno));
    if (m >= 0) ::close(m);
    return false;
  }
  char name[128];
  if (ptsname_r(m, name, sizeof name) != 0) {
    error_ = QString::fromLocal8Bit(strerror(errno));
    ::close(m);
    return false;
  }
  // Raw mode is set through a short-lived slave descriptor so that no echo reaches the
  // device side before the console opens the port.
  int s = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (s >= 0) {
    makeRaw(s);
    ::close(s);
  }
  fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
  master_ = m;
  slavePath_ = QString::fromLocal8Bit(name);
  return true;
}

void PtyPair::Close() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
  slavePath_.clear();
}

bool PtyPair::PeerOpen() const {
  if (master_ < 0) return false;
  pollfd p{master_, 0, 0};
  if (::poll(&p, 1, 0) < 0) return false;
  return !(p.revents & POLLHUP);
}

bool PtyPair::WaitPeerOpen(int timeoutMs) const {
  const int64_t deadline = monotonicMs() + timeoutMs;
  for (;;) {
    if (PeerOpen()) return true;
    if (monotonicMs() >= deadline) return false;
    usleep(20 * 1000);
  }
}

bool PtyPair::Write(const uint8_t* data, size_t count, int timeoutMs) {
  if (master_ < 0) return false;
  const int64_t deadline = monotonicMs() + timeoutMs;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(master_, data + done, count - done);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    const int64_t left = deadline - monotonicMs();
    if (left <= 0) return false;
    pollfd p{master_, POLLOUT, 0};
    ::poll(&p, 1, int(std::min<int64_t>(left, 50)));
  }
  return true;
}

bool PtyPair::Write(const QByteArray& bytes, int timeoutMs) {
  return Write(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
               timeoutMs);
}

int PtyPair::Read(uint8_t* buf, size_t max, int timeoutMs) {
  if (master_ < 0) return -1;
  pollfd p{master_, POLLIN, 0};
  const int n = ::poll(&p, 1, timeoutMs);
  if (n <= 0) return n < 0 && errno != EINTR ? -1 : 0;
  if (!(p.revents & POLLIN)) return 0;  // hang-up with nothing to read: the console closed
  const ssize_t got = ::read(master_, buf, max);
  if (got < 0) return errno == EAGAIN || errno == EIO ? 0 : -1;
  return int(got);
}

}  // namespace serial

#include "comm/dircall/DirCallProcess.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <cstring>

#include "platform/clock/Clock.h"

namespace {
constexpr int32_t kEventModemLost = 267;
}

TDirCallProcess::TDirCallProcess(TDirectCall& owner, std::unique_ptr<serial::SerialPort> port,
                                 const QString& name)
    : owner_(owner), port_(std::move(port)), name_(name) {
  entered_ = Now();
  thread_ = std::thread([this] { run(); });
}

TDirCallProcess::~TDirCallProcess() { Stop(); }

void TDirCallProcess::Stop() {
  stop_ = true;
  port_->requestStop();
  if (thread_.joinable()) thread_.join();
}

void TDirCallProcess::enter(int state) {
  state_ = state;
  entered_ = Now();
  buffer_.clear();
  // The passes counted in these states start with the state.
  if (state == Idle || state == FirstAnswer || state == Probe) loops_ = 0;
}

bool TDirCallProcess::waitClock(double seconds) {
  const TDateTime until = Now() + seconds * dt::kSecond;
  while (Now() < until) {
    if (stop_ || port_->sleepUnlessStopped(5)) return false;
  }
  return !stop_;
}

bool TDirCallProcess::send(const char* command) {
  const size_t n = strlen(command);
  return port_->write(reinterpret_cast<const uint8_t*>(command), n, 1000) == int(n);
}

bool TDirCallProcess::readLine(QByteArray* line) {
  uint8_t b = 0;
  bool lineFeed = false;
  while (!stop_) {
    const serial::ReadResult r = port_->read(&b, 1, 10);
    if (r.status != serial::ReadStatus::Data || r.count == 0) break;
    buffer_.append(char(b));
    if (b) {
      nuls_ = 0;
    } else if (++nuls_ >= 100) {
      nuls_ = 0;
      state_ = Lost;
      return false;
    }
    if (b == '\n') {
      lineFeed = true;
      break;
    }
  }
  if (buffer_ == "\r\n") {
    buffer_.clear();
    return false;
  }
  if (lineFeed) {
    *line = buffer_.toUpper();
    buffer_.clear();
    return true;
  }
  if (state_ != Idle && Now() - entered_ >= 5 * dt::kSecond) {
    entered_ = Now();
    buffer_.clear();
    *line = "TIMEOUT";
    return true;
  }
  return false;
}

void TDirCallProcess::run() {
  bool lost = false;
  while (!stop_) {
    step();
    if (state_ == Lost) {
      lost = true;
      break;
    }
    if (state_ < 0) break;  // a write failed
    if (loops_ < 200) ++loops_;
    if (port_->sleepUnlessStopped(10)) break;
  }
  port_->close();
  finished_ = true;
  owner_.threadEnded(lost);
}

void TDirCallProcess::step() {
  QByteArray line;
  auto fail = [&] { state_ = -1; };
  switch (state_.load()) {
    case Reset:
      port_->setDtr(false);
      if (!waitClock(1)) return;
      port_->setDtr(true);
      if (!waitClock(8)) return;
      if (!send("ATE0\r")) return fail();
      enter(FirstAnswer);
      return;
    case FirstAnswer:
      if (readLine(&line)) {
        if (line.contains("OK")) {
          owner_.publishPort(name_);
          enter(Idle);
        } else if (loops_ > 0 && loops_ % 50 == 0) {
          enter(Reset);
        }
      } else if (state_ != Lost && loops_ >= 200) {
        enter(Probe);
      }
      return;
    case Idle:
      if (readLine(&line)) {
        if (line.contains("RING")) {
          if (!send("AT+CLCC\r")) return fail();
          enter(Caller);
        }
      } else if (state_ != Lost) {
        buffer_.clear();
        if (loops_ >= 200) {
          if (!send("ATE0\r")) return fail();
          enter(Probe);
        }
      }
      return;
    case Probe:
      if (readLine(&line)) {
        if (line.contains("OK")) enter(Idle);
        else if (loops_ > 100) state_ = Lost;
      }
      return;
    case Caller:
      if (!readLine(&line)) return;
      if (line.contains("+CLCC:")) {
        const int q1 = line.indexOf('"');
        const int q2 = q1 < 0 ? -1 : line.indexOf('"', q1 + 1);
        QString number = q2 < 0 ? QString() : QString::fromLatin1(line.mid(q1 + 1, q2 - q1 - 1));
        if (number.startsWith(u'8')) number.remove(0, 1);
        if (number.startsWith(QStringLiteral("+7"))) number.remove(0, 2);
        const bool digits = std::all_of(number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (number.size() == 10 && digits) {
          owner_.addCaller(number);
          enter(ListDone);
        } else {
          enter(Refuse);
        }
      } else if (line == "TIMEOUT") {
        enter(Refuse);
      }
      return;
    case ListDone:
      if (!readLine(&line)) return;
      if (line.contains("OK")) {
        if (!send("ATA\r")) return fail();
        if (!waitClock(0.25)) return;
        if (!send("ATH0\r")) return fail();
        enter(Settle);
      } else {
        enter(Refuse);
      }
      return;
    case Refuse:
      if (!send("ATH0\r")) return fail();
      enter(Settle);
      return;
    case Settle:
      if (readLine(&line) && line == "TIMEOUT") enter(Idle);
      return;
    default:
      return;
  }
}

TDirectCall::TDirectCall(IDirectCallHost& host) : host_(host) {}

TDirectCall::~TDirectCall() {
  if (thread_) thread_->Stop();
}

int TDirectCall::StartDirectCall(const QString& name) {
  Stop();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    portInUse_.clear();
  }
  if (name.isEmpty()) {
    SetRestarting(false);
    return 0;
  }
  auto port = std::make_unique<serial::SerialPort>();
  serial::LineSettings line;
  line.baud = 115200;
  if (!port->open(name) || !port->configure(line) || !port->flush()) {
    SetRestarting(false);
    host_.StatusChanged();
    return -1;
  }
  // No modem lines on a pty: those calls may fail there.
  port->setRts(false);
  port->setDtr(true);
  uint8_t b;
  while (port->read(&b, 1, 10).status == serial::ReadStatus::Data) {
  }
  thread_ = std::make_unique<TDirCallProcess>(*this, std::move(port), name);
  return 0;
}

void TDirectCall::Stop() {
  if (!thread_) return;
  thread_->Stop();
  thread_.reset();
  // The thread's end was handed over queued; what matters of it is done here too.
  std::lock_guard<std::mutex> lock(mutex_);
  portInUse_.clear();
  restarting_ = false;
}

bool TDirectCall::TakeCallerNumber(QString* number) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (callers_.isEmpty()) return false;
  *number = callers_.takeFirst();
  return true;
}

QString TDirectCall::PortInUse() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return portInUse_;
}

bool TDirectCall::Restarting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return restarting_;
}

void TDirectCall::SetRestarting(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  restarting_ = on;
}

bool TDirectCall::Running() const { return thread_ && thread_->Running(); }

QString TDirectCall::StatusText() const {
  const QString port = PortInUse();
  return port.isEmpty() ? QString() : QStringLiteral("Порт ПД: ") + port;
}

void TDirectCall::addCaller(const QString& number) {
  std::lock_guard<std::mutex> lock(mutex_);
  callers_ += number;
}

void TDirectCall::publishPort(const QString& name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    portInUse_ = name;
    restarting_ = false;
  }
  QMetaObject::invokeMethod(this, [this] { host_.StatusChanged(); }, Qt::QueuedConnection);
}

void TDirectCall::threadEnded(bool modemLost) {
  // Caller numbers already taken stay for the supervision tick.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    portInUse_.clear();
    restarting_ = false;
  }
  QMetaObject::invokeMethod(
      this,
      [this, modemLost] {
        if (modemLost && alarmArmed_) {
          alarmArmed_ = false;
          const TDateTime now = Now();
          host_.LogProgramEvent(kEventModemLost, now);
          if (host_.UserLoggedIn()) host_.QueueSystemAlarm(kEventModemLost, now);
        }
        if (thread_ && !thread_->Running()) thread_.reset();
        host_.StatusChanged();
      },
      Qt::QueuedConnection);
}

#include "comm/usb/UsbReceivers.h"

#include <exception>

#include "platform/clock/Clock.h"

bool TReceptionLog::Add(const QString& line) {
  bool cut = false;
  if (lines_.size() > kMaxLines) {
    lines_.erase(lines_.begin(), lines_.begin() + (lines_.size() - kKeptLines));
    cut = true;
  }
  lines_.append(line);
  return cut;
}

TUsbReceivers::TUsbReceivers(IUsbTransport& transport, const int32_t& usbRecN, TPorts ports, QObject* parent)
    : QObject(parent), transport_(transport), usbRecN_(usbRecN), ports_(std::move(ports)) {
  timer_.setInterval(kPollIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &TUsbReceivers::Timer1Timer);
  LowestReportedCount = usbRecN_;
}

TUsbReceivers::~TUsbReceivers() {
  timer_.stop();
  CloseReceivers();
}

void TUsbReceivers::ReportError(const QString& where, const QString& what) {
  if (ports_.Error) ports_.Error(QStringLiteral("USB %1 except %2 %3").arg(where, dt::formatTime(Now()), what));
}

void TUsbReceivers::FormCreate() {
  (void)UsbFrameCodec();  // the field tables and the check table, built once
  const int status = OpenReceivers();
  if (status == kUsbSuccess || status == kUsbDeviceNotFound) timer_.start();
  else ReportError(QStringLiteral("OpenReceivers"), QStringLiteral("status %1").arg(status));
  UpdateStatus();
}

int TUsbReceivers::OpenReceivers() {
  RecList.clear();
  CloseReceivers();
  uint32_t count = 0;
  const int status = transport_.GetNumDevices(&count);
  if (status != kUsbSuccess) {
    emit ReceiversChanged();
    return status;
  }
  ReceiverHandles.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    std::string serial;
    if (transport_.GetProductString(i, &serial) != kUsbSuccess) serial.clear();
    const size_t nul = serial.find('\0');
    if (nul != std::string::npos) serial.resize(nul);
    IUsbTransport::THandle h = 0;
    int opened = kUsbIoFailed;
    try {
      opened = transport_.Open(i, &h);
    } catch (const std::exception& e) {
      ReportError(QStringLiteral("Open"), QString::fromUtf8(e.what()));
    }
    // A receiver that cannot be opened is not listed: it would only fail its first exchange.
    if (opened != kUsbSuccess) {
      ReportError(QStringLiteral("Open"), QStringLiteral("receiver %1 status %2").arg(i).arg(opened));
      continue;
    }
    ReceiverHandles.push_back(h);
    RecList.append(QString::fromUtf8(serial.data(), qsizetype(serial.size())).left(256));
  }
  ReceiverCount = uint32_t(ReceiverHandles.size());
  FrameQueue.clear();
  emit ReceiversChanged();
  return kUsbSuccess;
}

void TUsbReceivers::CloseReceivers() {
  for (IUsbTransport::THandle h : ReceiverHandles) transport_.Close(h);
  ReceiverHandles.clear();
  RecList.clear();
  ReceiverCount = 0;
}

void TUsbReceivers::Reopen() {
  timer_.stop();
  CloseReceivers();
  const int status = OpenReceivers();
  if (status == kUsbSuccess || status == kUsbDeviceNotFound) timer_.start();
  UpdateStatus();
}

bool TUsbReceivers::DropReceiver(int status, uint32_t index) {
  if (status == kUsbSuccess) return true;
  if (index >= ReceiverHandles.size()) return false;
  transport_.Close(ReceiverHandles[index]);
  ReceiverHandles.erase(ReceiverHandles.begin() + long(index));
  if (index < uint32_t(RecList.size())) RecList.removeAt(index);
  --ReceiverCount;
  for (TQueuedFrame& f : FrameQueue)
    if (f.ReceiverIndex > index) --f.ReceiverIndex;
  emit ReceiversChanged();
  return false;
}

void TUsbReceivers::Poll() {
  for (uint32_t i = ReceiverCount; i-- > 0;) {
    const IUsbTransport::THandle h = ReceiverHandles[i];
    uint8_t reply[IUsbTransport::kReplySize] = {};
    int status = transport_.Write(h, 'S');
    if (status == kUsbSuccess) status = transport_.Read(h, reply);
    if (!DropReceiver(status, i)) continue;
    int frames = 0;
    while (reply[1] != 0) {
      TQueuedFrame f;
      std::copy(reply + 2, reply + 9, f.FrameBytes.begin());
      f.ReceiverIndex = uint8_t(i);
      f.Receiver = RecList.value(qsizetype(i));
      FrameQueue.push_back(std::move(f));
      if (++frames >= kMaxFramesPerPoll) break;  // the rest waits for the next tick
      status = transport_.Write(h, 'S');
      if (status == kUsbSuccess) status = transport_.Read(h, reply);
      if (!DropReceiver(status, i)) break;
    }
  }
}

void TUsbReceivers::HandleQueue() {
  const TUsbFrameCodec& codec = UsbFrameCodec();
  while (!FrameQueue.empty()) {
    const TQueuedFrame f = FrameQueue.back();
    FrameQueue.pop_back();
    const TUsbFrameCodec::TVerdict v = codec.Handle(f.FrameBytes, f.Receiver.toStdString());
    for (const std::string& line : v.Log) AddLogLine(QString::fromStdString(line));
    if (v.Deliver) DeliverUsbEvent(v.Object, v.Event, v.RetrNo);
  }
}

void TUsbReceivers::UpdateStatus() {
  const int32_t expected = usbRecN_;
  statusText_ = QStringLiteral("%1 приемников из %2").arg(ReceiverCount).arg(expected);
  if (int64_t(ReceiverCount) < expected) {
    statusColor_ = Qt::red;
    if (int64_t(ReceiverCount) < LowestReportedCount && ports_.UserLoggedIn && ports_.UserLoggedIn()) {
      LowestReportedCount = int32_t(ReceiverCount);
      const TDateTime now = Now();
      if (ports_.LogProgramEvent) ports_.LogProgramEvent(kUsbLostEvent, now);
      if (ports_.QueueSystemAlarm)
        ports_.QueueSystemAlarm(ports_.EventName ? ports_.EventName(kUsbLostEvent) : QString(), now);
    }
  } else {
    statusColor_ = Qt::black;
  }
  emit StatusChanged();
}

void TUsbReceivers::Timer1Timer() {
  timer_.stop();
  try {
    Poll();
    HandleQueue();
    UpdateStatus();
    if (++TickCount >= kReopenTicks) {
      TickCount = 0;
      if (int64_t(ReceiverCount) < usbRecN_) {
        CloseReceivers();
        const int status = OpenReceivers();
        UpdateStatus();
        if (status != kUsbSuccess && status != kUsbDeviceNotFound)
          ReportError(QStringLiteral("OpenReceivers"), QStringLiteral("status %1").arg(status));
      }
    }
  } catch (const std::exception& e) {
    FrameQueue.clear();
    ReportError(QStringLiteral("Timer1Timer"), QString::fromUtf8(e.what()));
  } catch (...) {
    FrameQueue.clear();
    ReportError(QStringLiteral("Timer1Timer"), QStringLiteral("unknown error"));
  }
  timer_.start();
}

void TUsbReceivers::DeliverUsbEvent(int32_t object, int32_t event, int retrNo) {
  if (object < 10000) return;
  TDeviceMsg m;
  m.MsgDate = Now();
  m.ObjCode = object;
  m.Level = 0;
  m.MsgCode = event;
  m.Direct = retrNo == 0 ? 1 : 0;
  m.RetrNo = uint8_t(retrNo);
  m.Channel = kChannelUsb;
  if (ports_.ShowReceiverLine) ports_.ShowReceiverLine(m);
  if (ports_.AcceptEvent) ports_.AcceptEvent(m);
}

void TUsbReceivers::AddLogLine(const QString& text) {
  const bool rebuilt = log_.Add(text);
  emit LogLineAdded(text, rebuilt);
}

void TUsbReceivers::ClearLog() {
  log_.Clear();
  emit LogCleared();
}

#pragma once
// The USB radio receivers: opens every attached receiver, polls them once a second on the main
// thread, decodes each frame (BCH, check register, retransmitter byte), delivers good frames as
// event records, keeps the bounded reception log, watches the count of receivers against the
// expected number (internal event 274 and its alarm) and reopens them every ten ticks while
// some are missing. The window only shows this object's state.
#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

#include "comm/usb/UsbFrameCodec.h"
#include "comm/usb/UsbTransport.h"
#include "core/records/DeviceMsg.h"

// The reception log: more than 1000 lines are cut back to the newest 900 before a line is added.
class TReceptionLog {
 public:
  static constexpr int kMaxLines = 1000, kKeptLines = 900;
  // True when old lines were dropped (the window rebuilds its text then).
  bool Add(const QString& line);
  void Clear() { lines_.clear(); }
  const QStringList& Lines() const { return lines_; }

 private:
  QStringList lines_;
};

class TUsbReceivers : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPollIntervalMs = 1000;
  static constexpr int kReopenTicks = 10;
  // Frames read from one receiver in one tick at most: a receiver that always says "frame
  // present" cannot hold the main thread.
  static constexpr int kMaxFramesPerPoll = 32;
  static constexpr int32_t kUsbLostEvent = 274;

  struct TPorts {
    std::function<void(const TDeviceMsg&)> ShowReceiverLine;  // receiver archive and window
    std::function<void(const TDeviceMsg&)> AcceptEvent;       // the intake funnel
    std::function<bool()> UserLoggedIn;                       // an operator or the chief
    std::function<void(int32_t code, TDateTime time)> LogProgramEvent;
    std::function<void(const QString& text, TDateTime time)> QueueSystemAlarm;
    std::function<QString(int32_t code)> EventName;
    std::function<void(const QString& text)> Error;           // the error sink / internal log
  };

  struct TQueuedFrame {
    TUsbFrameBytes FrameBytes{};
    uint8_t ReceiverIndex = 0;
    QString Receiver;  // its serial number when read: a later drop moves the lines below it
  };

  // usbRecN: the expected number of receivers (setting USBRecN), read at every tick.
  TUsbReceivers(IUsbTransport& transport, const int32_t& usbRecN, TPorts ports, QObject* parent = nullptr);
  ~TUsbReceivers() override;

  // Opens the receivers and starts polling when the count succeeded (status 0 or 0xFF).
  void FormCreate();
  // Settings loaded at start: the count against which losses are reported.
  void ResetLowestReported() { LowestReportedCount = usbRecN_; }

  int OpenReceivers();
  void CloseReceivers();
  // "Открыть": timer stopped, all closed and opened again, timer restarted when it succeeded.
  void Reopen();
  // One poll cycle (the timer's handler; tests call it directly).
  void Timer1Timer();
  bool DropReceiver(int status, uint32_t index);
  void DeliverUsbEvent(int32_t object, int32_t event, int retrNo);
  void AddLogLine(const QString& text);
  void ClearLog();

  bool TimerActive() const { return timer_.isActive(); }
  uint32_t ReceiverCount = 0;
  std::vector<IUsbTransport::THandle> ReceiverHandles;
  QStringList RecList;
  std::vector<TQueuedFrame> FrameQueue;
  int32_t LowestReportedCount = 0;
  int TickCount = 0;
  const TReceptionLog& Log() const { return log_; }
  QString StatusText() const { return statusText_; }
  QColor StatusColor() const { return statusColor_; }

 signals:
  void LogLineAdded(const QString& line, bool rebuilt);
  void LogCleared();
  void ReceiversChanged();  // RecList or the status line
  void StatusChanged();

 private:
  void Poll();
  void HandleQueue();
  void UpdateStatus();
  void ReportError(const QString& where, const QString& what);

  IUsbTransport& transport_;
  const int32_t& usbRecN_;
  TPorts ports_;
  QTimer timer_;
  TReceptionLog log_;
  QString statusText_ = QStringLiteral("0 приемников из 0");
  QColor statusColor_ = Qt::black;
};

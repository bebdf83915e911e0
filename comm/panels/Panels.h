#pragma once
// The control-panel line on the main thread: opens the coordinator's serial port and runs the
// line's thread, publishes the port in use for the status bar, takes the thread's events over
// to the main thread and delivers them, applies the window's table, and reopens the port from
// the supervision tick when the configured name and the one in use differ.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "comm/panels/PanelGrid.h"
#include "comm/panels/PanelMap.h"
#include "core/records/DeviceMsg.h"

class TPanelsProcess;

class TPanels : public QObject {
  Q_OBJECT
 public:
  struct TPorts {
    std::function<void(const TDeviceMsg&)> ShowReceiverLine;  // receiver archive and window
    std::function<void(const TDeviceMsg&)> AcceptEvent;       // the intake funnel
    std::function<void(const QString&)> Error;                // the error sink / internal log
  };
  enum TOpenResult { Opened = 0, OpenFailed = -1, StillRunning = -2 };

  explicit TPanels(TPorts ports, QObject* parent = nullptr);
  ~TPanels() override;

  // 0 on success (an empty name only stops the line), -1 when the port is not a serial device
  // or cannot be opened or configured, -2 when the previous thread did not end.
  int OpenPanelsPort(const QString& name);
  // Tells the thread to stop and waits for it to end.
  void StopPanels();
  // Supervision tick while the window is hidden: the text of its port field.
  void CheckPanelsPort(const QString& configured);
  // OK of the window (and its start): the table and the port. False when the port could not be
  // opened ("Ошибка открытия порта панелей"; the caller empties its port field).
  bool ApplyPanels(const QString& portText, const QString& portAtShow, const TPanelGrid& grid);

  // Main thread: an event of a monitored partition.
  void DeliverPanelEvent(int32_t object, uint8_t event);
  void SetDiagnosticFrame(uint8_t panel, uint8_t event, uint8_t partition);

  QString PanelsPortInUse() const { return portInUse_; }
  bool Running() const { return process_ != nullptr; }
  TPanelMap& Map() { return map_; }
  // Bytes the running thread has read (tests wait on it).
  int64_t BytesReceived() const;
  TDateTime LastPanelFrameTime = 0;

 signals:
  void StatusChanged();

 private:
  void ThreadEnded();
  TPorts ports_;
  TPanelMap map_;
  std::unique_ptr<TPanelsProcess> process_;
  QString portInUse_;
  QString lastFailure_;
};

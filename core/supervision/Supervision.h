#pragma once
// The 500 ms supervision tick of the main window: overdue object tests (no connection),
// a silent system transmitter, silence of all objects, delayed alarms falling due, panic
// calls, the end of a card's alarm flash, blinking of faulty cards, and the periodic turn
// of the other subsystems.
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "core/records/Card.h"
#include "platform/clock/DateTime.h"

class TEventProcessor;
class TCoreContext;

// Alarm cards and sounds.
class ISupervisionAlarms {
 public:
  virtual ~ISupervisionAlarms() = default;
  virtual void ShowPendingCards() = 0;
  virtual void SoundStep() = 0;
  virtual void QueueSystemAlarm(const QString& text, TDateTime time) = 0;
};

// Any alarm-card object with ShowPendingCards, SoundStep and QueueSystemAlarm as the tick's alarms.
template <typename Alarms>
class TSupervisionAlarmsOf : public ISupervisionAlarms {
 public:
  explicit TSupervisionAlarmsOf(Alarms& alarms) : alarms_(alarms) {}
  void ShowPendingCards() override { alarms_.ShowPendingCards(); }
  void SoundStep() override { alarms_.SoundStep(); }
  void QueueSystemAlarm(const QString& text, TDateTime time) override {
    alarms_.QueueSystemAlarm(text, time);
  }

 private:
  Alarms& alarms_;
};

// The card board and the object log viewer.
class ISupervisionBoard {
 public:
  virtual ~ISupervisionBoard() = default;
  virtual void PaintCard(int cardIndex) = 0;
  virtual void UpdateStatusBar() = 0;
  virtual void OpenObjectLog(int32_t objCode) = 0;
};

// Periodic turns of subsystems that arrive later; every default does nothing.
class ISupervisionServices {
 public:
  virtual ~ISupervisionServices() = default;
  virtual void IndicatorTick() {}  // indicator unit of the main receiver
  virtual void MailStep() {}       // e-mail forwarding period
  virtual void GsmPoll() {}        // GSM modem poll and hang-up
  // Tone-digit calls of the GSM modem service.
  virtual bool GsmListeningForDigits() const { return false; }
  virtual void GsmSwitchToSecondListening() {}
  virtual void GsmHangUp() {}
  // Reopen the control panel port / ask the direct-call service for its port when the
  // configured name changed while their windows are hidden.
  virtual void CheckPanelsPort() {}
  virtual void CheckDirCallPort() {}
  // Caller numbers of incoming direct calls, oldest first; false when none is left.
  virtual bool TakeCallerNumber(QString* number) { return false; }
  virtual void RefreshMap() {}  // when the map window shows the objects' state
};

struct TSupervisionPorts {
  ISupervisionAlarms* Alarms = nullptr;
  ISupervisionBoard* Board = nullptr;
  ISupervisionServices* Services = nullptr;  // null: nothing
};

class TSupervision {
 public:
  static constexpr int kIntervalMs = 500;

  TSupervision(TEventProcessor& processor, TCoreContext& ctx, const TSupervisionPorts& ports);

  // One tick, steps in their order (the timer wrapper disables and re-enables the timer).
  void Tick();

  // State of the tick.
  TDateTime LastBlinkTime = 0;
  TDateTime LastToneDigitTime = 0;  // set by the tone-digit decoder

 private:
  void PendingJournalStep(TDateTime now);
  void ToneDigitTimeout(TDateTime now);
  void BlinkStep(TDateTime now);
  void DueAlarms(TDateTime now);
  void SystemTransmitter(TDateTime now);
  void AllObjectsSilent(TDateTime now);
  void CardsStep(TDateTime now);
  void PanicCalls(TDateTime now);

  TEventProcessor& processor_;
  TCoreContext& ctx_;
  TCards& cards_;
  TSupervisionPorts ports_;
  ISupervisionServices noServices_;
};

// Timer1: runs the tick every 500 ms, stopped while a tick runs and started again even
// when a step fails.
class TSupervisionTimer : public QObject {
  Q_OBJECT
 public:
  explicit TSupervisionTimer(TSupervision& supervision, QObject* parent = nullptr);
  void Start() { timer_.start(); }
  void Stop() { timer_.stop(); }
  bool IsActive() const { return timer_.isActive(); }
  // Runs one tick as the timer does (tests call it directly).
  void Timer1Timer();
  // Receives "operation except time message" of a failed tick (the internal log).
  std::function<void(const QString&)> OnError;

 private:
  TSupervision& supervision_;
  QTimer timer_;
};

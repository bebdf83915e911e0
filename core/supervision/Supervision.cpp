#include "core/supervision/Supervision.h"

#include <QDebug>
#include <exception>

#include "core/context/CoreContext.h"
#include "core/processor/EventProcessor.h"
#include "core/records/Classify.h"
#include "core/session/UserState.h"
#include "core/settings/Settings.h"
#include "platform/clock/Clock.h"

namespace {
constexpr double kJournalDelay = 0.5 * dt::kSecond;
constexpr double kToneDigitTimeout = 10 * dt::kSecond;
constexpr double kBlinkPeriod = 1 * dt::kSecond;
constexpr double kMobileSilence = 3652;  // days: a mobile object is reported once

TDeviceMsg TimerRecord(TDateTime when, int32_t objCode, int32_t msgCode) {
  TDeviceMsg m;
  m.MsgDate = when;
  m.ObjCode = objCode;
  m.MsgCode = msgCode;
  return m;
}

}  // namespace

TSupervision::TSupervision(TEventProcessor& processor, TCoreContext& ctx, const TSupervisionPorts& ports)
    : processor_(processor), ctx_(ctx), cards_(ctx.Cards), ports_(ports) {
  if (!ports_.Services) ports_.Services = &noServices_;
}

void TSupervision::Tick() {
  const TDateTime now = Now();
  PendingJournalStep(now);
  ports_.Services->IndicatorTick();
  ports_.Services->MailStep();
  if (ports_.Alarms) ports_.Alarms->ShowPendingCards();
  ToneDigitTimeout(now);
  BlinkStep(now);
  DueAlarms(now);
  if (ports_.Board) ports_.Board->UpdateStatusBar();
  ports_.Services->GsmPoll();
  if (ports_.Alarms) ports_.Alarms->SoundStep();
  SystemTransmitter(now);
  AllObjectsSilent(now);
  CardsStep(now);
  PanicCalls(now);
  ports_.Services->RefreshMap();
}

void TSupervision::PendingJournalStep(TDateTime now) {
  TPendingJournal& j = ctx_.PendingJournal;
  if (j.Code > 0 && now - j.Time > kJournalDelay) {
    const int32_t code = j.Code;
    j.Clear();
    if (ports_.Board) ports_.Board->OpenObjectLog(code);
  }
}

void TSupervision::ToneDigitTimeout(TDateTime now) {
  if (now - LastToneDigitTime > kToneDigitTimeout && ports_.Services->GsmListeningForDigits()) {
    ports_.Services->GsmSwitchToSecondListening();
    LastToneDigitTime = now;
    ports_.Services->GsmHangUp();
  }
}

void TSupervision::BlinkStep(TDateTime now) {
  if (now - LastBlinkTime <= kBlinkPeriod) return;
  if (ports_.Board) {
    for (int i = 0; i < int(cards_.size()); ++i)
      if (cards_[i].Faults != 0 || cards_[i].Flash == 1) ports_.Board->PaintCard(i);
  }
  ports_.Services->CheckPanelsPort();
  ports_.Services->CheckDirCallPort();
  LastBlinkTime = now;
}

void TSupervision::DueAlarms(TDateTime now) {
  // By index and by copy: the injected event may schedule another alarm and grow the table.
  for (size_t k = 0; k < processor_.PendingAlarms.size(); ++k) {
    const TPendingAlarm a = processor_.PendingAlarms[k];
    if (a.Active && a.DueTime < now) {
      processor_.PendingAlarms[k].Active = 0;
      processor_.AcceptEvent(TimerRecord(a.DueTime, a.ObjCode, a.MsgCode));
    }
  }
}

void TSupervision::SystemTransmitter(TDateTime now) {
  const TSettings& s = ctx_.Settings;
  if (s.SysObj > 0 && now > processor_.LastSysMsgTime + s.SysTimeout) {
    if (ctx_.User.Connected() && ports_.Alarms)
      ports_.Alarms->QueueSystemAlarm(GetMsgName(ctx_.EventTypes, 265), now);
    processor_.LastSysMsgTime = now;
  }
}

void TSupervision::AllObjectsSilent(TDateTime now) {
  if (now - processor_.LastAnyMsgTime > ctx_.Settings.MaxUpdate) {
    if (ctx_.User.Connected() && ports_.Alarms)
      ports_.Alarms->QueueSystemAlarm(GetMsgName(ctx_.EventTypes, 264), now);
    processor_.Ports().ObjectLog->LogProgramEvent(264, now);
    processor_.LastAnyMsgTime = now;
  }
}

void TSupervision::CardsStep(TDateTime now) {
  const TSettings& s = ctx_.Settings;
  const double margin = 1.0 + s.Reserve / 100.0;
  for (int i = 0; i < int(cards_.size()); ++i) {
    TCard& c = cards_[i];
    if (c.Flash == 1) {
      c.FlashLeft -= kIntervalMs;
      if (c.FlashLeft <= 0) {
        c.Flash = 0;
        if (ports_.Board) ports_.Board->PaintCard(i);
      }
    }
    if (s.NoConnectionCard && (c.Status == kStatusDisarmed || c.Status == kStatusArmed) &&
        c.TimeOut > 0 && now > c.LastMsgTime + c.TimeOut * margin) {
      processor_.AcceptEvent(TimerRecord(now, c.Code + 65536 * c.StartCode, 256));
      // The processor sets LastMsgTime of an ordinary object, so the next report follows a
      // period later; a mobile object stays quiet until it sends something.
      TCard& after = cards_[i];
      if (after.Moved != 0) after.LastMsgTime += kMobileSilence;
    }
  }
}

void TSupervision::PanicCalls(TDateTime now) {
  QString number;
  while (ports_.Services->TakeCallerNumber(&number)) {
    // A call without caller identification must not match every card without a number.
    if (number.isEmpty()) continue;
    for (int i = 0; i < int(cards_.size()); ++i)
      if (cards_[i].DirCallNmb == number)
        processor_.AcceptEvent(TimerRecord(now, cards_[i].Code, 25));
  }
}

TSupervisionTimer::TSupervisionTimer(TSupervision& supervision, QObject* parent)
    : QObject(parent), supervision_(supervision) {
  timer_.setInterval(TSupervision::kIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &TSupervisionTimer::Timer1Timer);
}

void TSupervisionTimer::Timer1Timer() {
  const bool wasActive = timer_.isActive();
  timer_.stop();
  QString failure;
  try {
    supervision_.Tick();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  } catch (...) {
    failure = QStringLiteral("unknown error");
  }
  if (!failure.isNull()) {
    const QString text = QStringLiteral("Timer1Timer except %1 %2").arg(dt::formatDateTime(Now()), failure);
    if (OnError) OnError(text);
    else qWarning().noquote() << text;
  }
  if (wasActive) timer_.start();
}

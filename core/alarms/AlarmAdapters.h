#pragma once
// Connections of the alarm cards to the supervision tick and to the operators' password check.
// (The event processor reaches TAlarmCards directly through IAlarmCards.)
#include <functional>

#include "core/alarms/AlarmCards.h"
#include "core/supervision/Supervision.h"

class TSupervisionAlarms : public ISupervisionAlarms {
 public:
  explicit TSupervisionAlarms(TAlarmCards& cards) : cards_(cards) {}
  void ShowPendingCards() override { cards_.ShowPendingCards(); }
  void SoundStep() override { cards_.SoundStep(); }
  void QueueSystemAlarm(const QString& text, TDateTime time) override { cards_.QueueSystemAlarm(text, time); }

 private:
  TAlarmCards& cards_;
};

// The password dialog and the checks of the operators' part: the chief's password first, then
// an operator's code.
class TOperatorPasswordAsker : public IPasswordAsker {
 public:
  // ask: the masked dialog (true when closed with OK, text holds the entry);
  // isChiefPassword: checks the chief password; findOper: operator id of a code, below 1 when none.
  TOperatorPasswordAsker(std::function<bool(QString& text, const QString& prompt)> ask,
                         std::function<bool(const QString& text)> isChiefPassword,
                         std::function<int32_t(const QString& code)> findOper)
      : ask_(std::move(ask)), isChief_(std::move(isChiefPassword)), findOper_(std::move(findOper)) {}

  TPasswordAnswer AskPassword(const QString& prompt) override {
    QString text;
    if (!ask_ || !ask_(text, prompt)) return {TPasswordAnswer::Cancelled, 0};
    if (isChief_ && isChief_(text)) return {TPasswordAnswer::Accepted, -1};
    const int32_t id = findOper_ ? findOper_(text) : 0;
    if (id < 1) return {TPasswordAnswer::Wrong, 0};
    return {TPasswordAnswer::Accepted, id};
  }

 private:
  std::function<bool(QString&, const QString&)> ask_;
  std::function<bool(const QString&)> isChief_;
  std::function<int32_t(const QString&)> findOper_;
};

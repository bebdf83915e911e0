#pragma once
// Assembles the tone digits of a call from a Sirtan GSM transmitter into an event code.
// A code comes either as three digits (check, high, low; a pause of more than 1 s after the
// check digit) or as five digits (high, low, a pause of more than 1 s, then the code's
// decimal value as three digits). After a code, accepted or not, digits are ignored until
// a pause of more than 1 s.
#include <cstdint>
#include <functional>

#include "platform/clock/DateTime.h"

class ToneDigitMachine {
 public:
  // Called with the event code of a complete, consistent sequence (OnCallEvent).
  using CallEvent = std::function<void(int32_t code)>;

  explicit ToneDigitMachine(CallEvent onCallEvent);

  // "0"-"9" → 0..9, "A"-"D" → 10..13, "*" → 14, "#" → 15, anything else → 0.
  static int32_t DigitValue(char ch);

  // One "DTMF_Char": gapMs = milliseconds since the previous digit, ch = the digit.
  // Records Now() as the last tone digit time.
  void OnDigit(uint32_t gapMs, char ch);

  int State() const { return state_; }
  TDateTime LastDigitTime() const { return lastDigitTime_; }
  void Reset();

 private:
  void Restart(int32_t x);  // D[0] := x, N := 1, state 3

  CallEvent onCallEvent_;
  int state_ = 0;
  int n_ = 0;
  int32_t d_[5] = {};
  TDateTime lastDigitTime_ = 0;
};

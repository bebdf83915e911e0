#include "core/startup/ToneDigitMachine.h"

#include <utility>

#include "platform/clock/Clock.h"

ToneDigitMachine::ToneDigitMachine(CallEvent onCallEvent) : onCallEvent_(std::move(onCallEvent)) {}

int32_t ToneDigitMachine::DigitValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'D') return ch - 'A' + 10;
  if (ch == '*') return 14;
  if (ch == '#') return 15;
  return 0;
}

void ToneDigitMachine::Reset() {
  state_ = 0;
  n_ = 0;
  for (auto& d : d_) d = 0;
}

void ToneDigitMachine::Restart(int32_t x) {
  d_[0] = x;
  n_ = 1;
  state_ = 3;
}

void ToneDigitMachine::OnDigit(uint32_t g, char ch) {
  lastDigitTime_ = Now();
  const int32_t x = DigitValue(ch);
  const bool pause = g > 1000;
  switch (state_) {
    case 0:
      Restart(x);
      break;
    case 3:  // one digit so far
      d_[n_++] = x;
      state_ = pause ? 1 : 2;
      break;
    case 1:  // check digit, pause, high digit
      if (pause) {
        Restart(x);
      } else {
        d_[n_++] = x;
        if ((d_[1] ^ d_[2]) == d_[0] && onCallEvent_) onCallEvent_(16 * d_[1] + d_[2]);
        state_ = 4;
      }
      break;
    case 2:
      if (n_ == 2) {  // high and low digit
        if (pause) {
          d_[n_++] = x;
        } else {
          state_ = 4;  // a third quick digit: wait for a pause
        }
      } else if (g >= 1000 || n_ >= 5) {
        Restart(x);
      } else {  // the decimal value
        d_[n_++] = x;
        if (n_ == 5) {
          const int32_t code = 16 * d_[0] + d_[1];
          if (100 * d_[2] + 10 * d_[3] + d_[4] == code && onCallEvent_) onCallEvent_(code);
          state_ = 4;
        }
      }
      break;
    case 4:  // after a code: wait for a pause
      if (pause) Restart(x);
      break;
    default:
      Restart(x);
      break;
  }
}

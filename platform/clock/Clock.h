#pragma once
// The console's one clock. Every rule about time asks Now(); tests install a ManualClock.
#include "platform/clock/DateTime.h"

#include <atomic>

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TDateTime Now() const = 0;
};

class SystemClock : public Clock {
 public:
  TDateTime Now() const override;
};

// Test clock: time moves only when told.
class ManualClock : public Clock {
 public:
  explicit ManualClock(TDateTime start = 0) : now_(start) {}
  TDateTime Now() const override { return now_.load(); }
  void Set(TDateTime v) { now_.store(v); }
  void AdvanceSeconds(double s) { now_.store(now_.load() + s * dt::kSecond); }
  void AdvanceMs(double ms) { now_.store(now_.load() + ms * dt::kMillisecond); }

 private:
  std::atomic<double> now_;
};

// Installs a clock for the process (nullptr restores the system clock). Not owned.
void SetClock(Clock* clock);
Clock& CurrentClock();
inline TDateTime Now() { return CurrentClock().Now(); }
inline TDateTime Today() { return dt::dateOf(Now()); }

// Installs a ManualClock for the lifetime of the object (tests).
class ScopedManualClock : public ManualClock {
 public:
  explicit ScopedManualClock(TDateTime start) : ManualClock(start) { SetClock(this); }
  ~ScopedManualClock() override { SetClock(nullptr); }
};

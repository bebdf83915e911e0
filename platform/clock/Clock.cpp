#include "platform/clock/Clock.h"

namespace {
SystemClock g_systemClock;
std::atomic<Clock*> g_clock{&g_systemClock};
}  // namespace

TDateTime SystemClock::now() const { return dt::fromQDateTime(QDateTime::currentDateTime()); }

void SetClock(Clock* clock) { g_clock.store(clock ? clock : &g_systemClock); }

Clock& CurrentClock() { return *g_clock.load(); }

#include "platform/clock/Clock.h"

#include <QDateTime>
#include <climits>
#include <ctime>

namespace {
SystemClock g_systemClock;
std::atomic<Clock*> g_clock{&g_systemClock};
}  // namespace

TDateTime SystemClock::Now() const {
  // The event path asks the time several times per event; converting to local time through
  // the time-zone database each time cost more than the rest of the processing. The offset
  // from UTC changes only on a whole minute (zone offsets are whole minutes), so it is looked
  // up once per minute and thread.
  constexpr int64_t kMsPerMinute = 60000;
  constexpr int64_t kMsPerDay = 86400000;
  constexpr int64_t kUnixEpochDay = 25569;  // 1970-01-01 counted from 1899-12-30
  struct OffsetCache {
    int64_t minute = INT64_MIN;
    int64_t offsetMs = 0;
  };
  thread_local OffsetCache cache;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const int64_t utcMs = int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  const int64_t minute = utcMs >= 0 ? utcMs / kMsPerMinute : -((-utcMs + kMsPerMinute - 1) / kMsPerMinute);
  if (minute != cache.minute) {
    cache.offsetMs = int64_t(QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()) * 1000;
    cache.minute = minute;
  }
  const int64_t localMs = utcMs + cache.offsetMs;
  const int64_t day = localMs >= 0 ? localMs / kMsPerDay : -((-localMs + kMsPerDay - 1) / kMsPerDay);
  // The same sum as date + time of day, so the value matches a converted QDateTime exactly.
  return double(day + kUnixEpochDay) + double(localMs - day * kMsPerDay) / double(kMsPerDay);
}

void SetClock(Clock* clock) { g_clock.store(clock ? clock : &g_systemClock); }

Clock& CurrentClock() { return *g_clock.load(); }

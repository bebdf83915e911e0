#include <gtest/gtest.h>

#include "platform/clock/Clock.h"
#include "platform/clock/DateTime.h"

#include <QDateTime>
#include <ctime>
#include <thread>

TEST(DateTime, EpochAndKnownDates) {
  EXPECT_EQ(dt::encodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(dt::encodeDate(2000, 1, 1), 36526.0);
  EXPECT_EQ(dt::dayOfTheWeek(dt::encodeDate(2026, 12, 14)), 1);  // a Monday
  EXPECT_EQ(dt::dayOfTheWeek(dt::encodeDate(2026, 12, 13)), 7);
}

TEST(DateTime, FixedFormats) {
  const TDateTime v = dt::encodeDate(2026, 3, 5) + dt::encodeTime(7, 4, 9);
  EXPECT_EQ(dt::formatDate(v), "05.03.2026");
  EXPECT_EQ(dt::formatTime(v), "7:04:09");
  EXPECT_EQ(dt::formatDateTime(v), "05.03.2026 7:04:09");
  EXPECT_EQ(dt::formatDateTime(dt::encodeDate(2026, 3, 5)), "05.03.2026");
  for (const TDateTime t : {v, dt::encodeDate(2026, 3, 5), v + dt::encodeTime(16, 55, 50, 999)})
    EXPECT_EQ(dt::formatHourMinute(t), dt::format(t, QStringLiteral("hh:mm")));
}

TEST(DateTime, ParseTimeTable) {
  struct Case { const char* text; bool ok; double value; };
  const Case cases[] = {
      {"0:10:00", true, 10 * dt::kMinute}, {"23:59:59", true, dt::encodeTime(23, 59, 59)},
      {"1:02", true, dt::encodeTime(1, 2, 0)}, {"24:00:00", false, 0}, {"abc", false, 0},
      {"", false, 0}, {"1:60:00", false, 0}, {"-1:00:00", false, 0}};
  for (const Case& c : cases) {
    bool ok = false;
    const double v = dt::parseTime(c.text, &ok);
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_NEAR(v, c.value, 1e-9) << c.text;
  }
}

TEST(DateTime, IscTimestampRoundTrip) {
  int32_t d; uint32_t t;
  const TDateTime v = dt::encodeDate(2026, 12, 12) + dt::encodeTime(23, 59, 59, 999);
  dt::toIscTimestamp(v, &d, &t);
  EXPECT_NEAR(dt::fromIscTimestamp(d, t), v, dt::kMillisecond / 10);
  dt::toIscTimestamp(dt::encodeDate(1858, 11, 17), &d, &t);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(t, 0u);
}

TEST(Clock, ManualClockIsInstalledAndRemoved) {
  {
    ScopedManualClock clock(1000.5);
    EXPECT_EQ(Now(), 1000.5);
    clock.AdvanceSeconds(86400);
    EXPECT_EQ(Today(), 1001.0);
  }
  EXPECT_GT(Now(), 40000.0);
}

// The system clock keeps the UTC offset for a minute; in every zone it must read what the
// local wall clock reads. A new thread starts with an empty offset cache.
TEST(Clock, SystemClockReadsLocalTimeInEveryZone) {
  const QByteArray oldTz = qgetenv("TZ");
  for (const char* zone : {"UTC0", "MSK-3", "EST5EDT", "NPT-5:45"}) {
    qputenv("TZ", zone);
    tzset();
    TDateTime clock = 0, wall = 0;
    std::thread([&] {
      clock = SystemClock().Now();
      wall = dt::fromQDateTime(QDateTime::currentDateTime());
    }).join();
    EXPECT_NEAR(clock, wall, 2 * dt::kSecond) << zone;
  }
  if (oldTz.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", oldTz);
  tzset();
}

#pragma once
// TDateTime: days since 1899-12-30 as a double, the fraction being the time of day.
// The one place that converts it to and from Qt and Firebird values and formats it
// with the console's fixed formats (never the system locale).
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <cstdint>

using TDateTime = double;

namespace dt {

constexpr double kSecond = 1.0 / 86400.0;
constexpr double kMinute = 1.0 / 1440.0;
constexpr double kHour = 1.0 / 24.0;
constexpr double kMillisecond = 1.0 / 86400000.0;

TDateTime fromQDateTime(const QDateTime& v);   // local wall-clock time
QDateTime toQDateTime(TDateTime v);
TDateTime fromQDate(const QDate& d);
QDate toQDate(TDateTime v);
TDateTime fromQTime(const QTime& t);            // fraction of a day
QTime toQTime(TDateTime v);                     // time-of-day part, rounded to ms

TDateTime encodeDate(int year, int month, int day);
TDateTime encodeTime(int hour, int minute, int second, int msec = 0);
TDateTime dateOf(TDateTime v);                  // whole days (floor)
TDateTime timeOf(TDateTime v);                  // fraction of the day, >= 0
int dayOfTheWeek(TDateTime v);                  // Monday = 1 ... Sunday = 7

// Fixed console formats.
QString formatDate(TDateTime v);                // "dd.MM.yyyy"
QString formatTime(TDateTime v);                // "H:mm:ss"
QString formatHourMinute(TDateTime v);          // "hh:mm", without a pattern parser (used per event)
QString formatDateTime(TDateTime v);            // "dd.MM.yyyy H:mm:ss" (date only when time is 0)
QString format(TDateTime v, const QString& qtFormat);  // Qt format pattern, C locale
// Parses "H:mm:ss" or "H:mm" into a fraction of a day; ok=false when malformed or out of range.
double parseTime(const QString& text, bool* ok);
// Parses "dd.MM.yyyy[ H:mm[:ss]]"; ok=false when malformed.
TDateTime parseDateTime(const QString& text, bool* ok);

// Firebird ISC_DATE (days since 1858-11-17) and ISC_TIME (1/10000 s).
TDateTime fromIscTimestamp(int32_t iscDate, uint32_t iscTime);
void toIscTimestamp(TDateTime v, int32_t* iscDate, uint32_t* iscTime);

}  // namespace dt

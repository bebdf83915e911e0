#include "platform/clock/DateTime.h"

#include <QLocale>
#include <cmath>

namespace dt {
namespace {
// A function, not a static object: other units' static initialisers may convert dates.
QDate epoch() {
  static const QDate e(1899, 12, 30);
  return e;
}
constexpr int kIscEpochOffset = 15018;  // 1858-11-17 .. 1899-12-30
constexpr int64_t kMsPerDay = 86400000;

int64_t toMs(TDateTime v) { return static_cast<int64_t>(std::llround(v * kMsPerDay)); }
}  // namespace

TDateTime fromQDate(const QDate& d) { return static_cast<double>(epoch().daysTo(d)); }

QDate toQDate(TDateTime v) {
  int64_t ms = toMs(v);
  int64_t days = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
  return epoch().addDays(days);
}

TDateTime fromQTime(const QTime& t) { return t.msecsSinceStartOfDay() / double(kMsPerDay); }

QTime toQTime(TDateTime v) {
  int64_t ms = toMs(v) % kMsPerDay;
  if (ms < 0) ms += kMsPerDay;
  return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

TDateTime fromQDateTime(const QDateTime& v) {
  return fromQDate(v.date()) + fromQTime(v.time());
}

QDateTime toQDateTime(TDateTime v) { return QDateTime(toQDate(v), toQTime(v)); }

TDateTime encodeDate(int year, int month, int day) { return fromQDate(QDate(year, month, day)); }

TDateTime encodeTime(int hour, int minute, int second, int msec) {
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMsPerDay;
}

TDateTime dateOf(TDateTime v) { return fromQDate(toQDate(v)); }

TDateTime timeOf(TDateTime v) { return fromQTime(toQTime(v)); }

int dayOfTheWeek(TDateTime v) { return toQDate(v).dayOfWeek(); }

QString format(TDateTime v, const QString& qtFormat) {
  return QLocale::c().toString(toQDateTime(v), qtFormat);
}

QString formatDate(TDateTime v) { return format(v, QStringLiteral("dd.MM.yyyy")); }

QString formatTime(TDateTime v) { return format(v, QStringLiteral("H:mm:ss")); }

QString formatHourMinute(TDateTime v) {
  const int minutes = toQTime(v).msecsSinceStartOfDay() / 60000;
  const int h = minutes / 60, m = minutes % 60;
  const QChar text[] = {QChar(u'0' + h / 10), QChar(u'0' + h % 10), QChar(u':'), QChar(u'0' + m / 10),
                        QChar(u'0' + m % 10)};
  return QString(text, 5);
}

QString formatDateTime(TDateTime v) {
  if (toQTime(v).msecsSinceStartOfDay() == 0) return formatDate(v);
  return format(v, QStringLiteral("dd.MM.yyyy H:mm:ss"));
}

double parseTime(const QString& text, bool* ok) {
  const QStringList parts = text.trimmed().split(u':');
  bool good = parts.size() == 2 || parts.size() == 3;
  int hms[3] = {0, 0, 0};
  for (int i = 0; good && i < parts.size(); ++i) {
    bool partOk = false;
    hms[i] = parts[i].toInt(&partOk);
    good = partOk && hms[i] >= 0;
  }
  good = good && hms[0] < 24 && hms[1] < 60 && hms[2] < 60;
  if (ok) *ok = good;
  return good ? encodeTime(hms[0], hms[1], hms[2]) : 0.0;
}

TDateTime parseDateTime(const QString& text, bool* ok) {
  const QString t = text.trimmed();
  const int space = t.indexOf(u' ');
  const QDate d = QDate::fromString(space < 0 ? t : t.left(space), QStringLiteral("dd.MM.yyyy"));
  bool good = d.isValid();
  double time = 0;
  if (good && space >= 0) time = parseTime(t.mid(space + 1), &good);
  if (ok) *ok = good;
  return good ? fromQDate(d) + time : 0.0;
}

TDateTime fromIscTimestamp(int32_t iscDate, uint32_t iscTime) {
  return double(iscDate - kIscEpochOffset) + iscTime / 864000000.0;
}

void toIscTimestamp(TDateTime v, int32_t* iscDate, uint32_t* iscTime) {
  // Round to 1/10 ms first so that a value just below midnight does not wrap into a bad time.
  const int64_t ticks = static_cast<int64_t>(std::llround(v * 864000000.0));
  int64_t days = ticks / 864000000;
  int64_t rest = ticks % 864000000;
  if (rest < 0) {
    rest += 864000000;
    --days;
  }
  *iscDate = static_cast<int32_t>(days + kIscEpochOffset);
  *iscTime = static_cast<uint32_t>(rest);
}

}  // namespace dt

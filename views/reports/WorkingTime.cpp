#include "views/reports/WorkingTime.h"

#include <cmath>
#include <stdexcept>

#include "core/records/Classify.h"

QString FormatFixed(double value, int intDigits, int decimals) {
  QString t = QString::number(std::fabs(value), 'f', decimals);
  const int point = decimals > 0 ? t.indexOf(u'.') : t.size();
  if (point < intDigits) t.prepend(QString(intDigits - point, u'0'));
  // A value that rounds to zero carries no sign.
  const bool negative = value < 0 && QString::number(-value, 'f', decimals).toDouble() != 0;
  return negative ? u'-' + t : t;
}

void CollectWorkEntries(const TEventTypes& types, const TDeviceMsgs& records, int32_t object, int& state,
                        std::vector<TWorkEntry>& entries) {
  for (const TDeviceMsg& m : records) {
    if (m.ObjCode != object) continue;
    const int32_t type = GetMsgType(types, m.MsgCode);
    if (type != kMsgTypeArming && type != kMsgTypeDisarming) continue;
    const int s = type == kMsgTypeArming ? 1 : -1;
    if (s == state) continue;
    state = s;
    entries.push_back({s == 1, m.MsgDate});
  }
}

TWorkingText WorkingTimeText(const std::vector<TWorkEntry>& entries, TDateTime sinceDay,
                             TDateTime tillDay, const QString& tariffText, double tariff) {
  TWorkingText out;
  QStringList& l = out.Lines;
  l << QStringLiteral("Сведения о продолжительности") << QStringLiteral("нахождения под охраной")
    << QString()
    << QStringLiteral("Период: ") + dt::formatDate(sinceDay) + QStringLiteral(" - ") + dt::formatDate(tillDay)
    << QStringLiteral("Тариф за час: ") + tariffText + QStringLiteral(" р.") << QString();
  out.TitleLines = {0, 1};
  out.SubtitleLines = {3, 4};
  if (entries.empty()) {
    l << QStringLiteral("За период не было постановок на охрану и снятий с охраны");
    return out;
  }
  const TDateTime periodEnd = dt::dateOf(tillDay) + 1;  // the end of the last day
  double total = 0;
  const auto interval = [&](TDateTime start, TDateTime end) {
    const double hours = (end - start) * 24;
    l << dt::formatDateTime(start) + QStringLiteral(" - ") + dt::formatDateTime(end) +
             QStringLiteral("  =  ") + FormatFixed(hours, 3, 2) + QStringLiteral(" ч.") +
             QStringLiteral("     ") + FormatFixed(hours * tariff, 4, 2) + QStringLiteral(" р.");
    total += hours;
  };
  const int last = static_cast<int>(entries.size()) - 1;
  int i = 0;
  if (!entries[0].Armed) {
    interval(dt::dateOf(sinceDay), entries[0].Time);
    i = 1;
  }
  for (; i < last; i += 2) interval(entries[i].Time, entries[i + 1].Time);
  if (i == last) interval(entries[last].Time, periodEnd);
  l << QString();
  l << QStringLiteral("ИТОГО ") + FormatFixed(total, 3, 2) + QStringLiteral(" ч.") + QStringLiteral("     ") +
           FormatFixed(total * tariff, 4, 2) + QStringLiteral(" р.");
  out.SubtitleLines.push_back(l.size() - 1);
  return out;
}

bool TWorkingTimeCalc::Calculate(const QString& objectText, const QString& tariffText,
                                 TDateTime sinceDay, TDateTime tillDay, TWorkingText* out,
                                 QString* error) {
  bool ok = false;
  const double tariff = QString(tariffText).replace(u',', u'.').trimmed().toDouble(&ok);
  if (!ok) {
    if (error) *error = QStringLiteral("'%1' не является числом").arg(tariffText);
    return false;
  }
  const int32_t object = objectText.trimmed().toInt(&ok);
  if (!ok) {
    if (error) *error = QStringLiteral("'%1' не является целым числом").arg(objectText);
    return false;
  }
  std::vector<TWorkEntry> entries;
  int state = 0;
  TDeviceMsgs day;
  try {
    for (TDateTime d = dt::dateOf(sinceDay); d <= dt::dateOf(tillDay); d += 1) {
      reader_(day, d, d + 0.999999);
      CollectWorkEntries(types_, day, object, state, entries);
    }
  } catch (const std::exception& e) {
    if (error) *error = QStringLiteral("Не удалось прочитать журнал: ") + QString::fromUtf8(e.what());
    return false;
  }
  if (out) *out = WorkingTimeText(entries, sinceDay, tillDay, tariffText, tariff);
  return true;
}

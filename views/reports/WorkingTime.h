#pragma once
// "Расчет времени работы": how long an object was armed in a period, from the object log, and
// what that costs at an hourly tariff, as a small bill-like text.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "core/records/DeviceMsg.h"
#include "core/records/EventTypes.h"

struct TWorkEntry {
  bool Armed = false;
  TDateTime Time = 0;
};

// Delphi-style fixed format: at least intDigits integer digits (zero-filled), decimals after
// the point: (10, 3, 2) -> "010.00".
QString FormatFixed(double value, int intDigits, int decimals);

// The state changes of one object in the records: arming (type 3) and disarming (type -3) of
// the whole object code, each repeat of the current state skipped. state carries over days.
void CollectWorkEntries(const TEventTypes& types, const TDeviceMsgs& records, int32_t object, int& state,
                        std::vector<TWorkEntry>& entries);

struct TWorkingText {
  QStringList Lines;
  // Lines shown large: the two title lines (16 pt), period and tariff and the total (12 pt).
  std::vector<int> TitleLines, SubtitleLines;
};

// The text for the entries of the period [since day, till day]. An interval still open at the
// end runs to the end of the till day; with no entry at all the text says so.
TWorkingText WorkingTimeText(const std::vector<TWorkEntry>& entries, TDateTime sinceDay,
                             TDateTime tillDay, const QString& tariffText, double tariff);

class TWorkingTimeCalc {
 public:
  // Reads the records of [since, till] in time order; throws on a failed read.
  using TReader = std::function<void(TDeviceMsgs& list, TDateTime since, TDateTime till)>;
  TWorkingTimeCalc(const TEventTypes& types, TReader reader) : types_(types), reader_(std::move(reader)) {}

  // "Рассчитать": false with the reason in *error for a tariff or object that is not a number
  // or a failed read.
  bool Calculate(const QString& objectText, const QString& tariffText, TDateTime sinceDay,
                 TDateTime tillDay, TWorkingText* out, QString* error);

 private:
  const TEventTypes& types_;
  TReader reader_;
};

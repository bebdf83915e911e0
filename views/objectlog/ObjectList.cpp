#include "views/objectlog/ObjectList.h"

#include <limits>

namespace {

constexpr int64_t kNumberLimit = std::numeric_limits<int32_t>::max();

struct TListBuilder {
  std::vector<int32_t> Codes;
  QString Error;

  void Fail(const QString& text) {
    if (Error.isEmpty()) Error = text;
  }
  void AddNumber(int64_t n, bool overflow) {
    if (overflow) return Fail(QStringLiteral("Слишком большой код объекта"));
    if (static_cast<int64_t>(Codes.size()) >= kMaxListedObjects) return Fail(TooMany());
    Codes.push_back(static_cast<int32_t>(n));
  }
  void AddRange(int64_t from, int64_t to, bool overflow) {
    if (overflow) return Fail(QStringLiteral("Слишком большой код объекта"));
    if (to < from) return;
    if (to - from + 1 > kMaxListedObjects - static_cast<int64_t>(Codes.size()))
      return Fail(QStringLiteral("Диапазон %1-%2 слишком велик: в списке может быть не более %3 объектов")
                      .arg(from)
                      .arg(to)
                      .arg(kMaxListedObjects));
    for (int64_t v = from; v <= to; ++v) Codes.push_back(static_cast<int32_t>(v));
  }
  static QString TooMany() {
    return QStringLiteral("В списке может быть не более %1 объектов").arg(kMaxListedObjects);
  }
};

}  // namespace

std::vector<int32_t> ParseObjectList(const QString& text, QString* error) {
  TListBuilder b;
  int state = 0;
  int64_t number = 0, rangeStart = 0;
  bool overflow = false, startOverflow = false;
  const auto digit = [&](int d) {
    number = number * 10 + d;
    if (number > kNumberLimit) {
      overflow = true;
      number = kNumberLimit;  // keeps the value bounded while the digits go on
    }
  };
  for (const QChar ch : text) {
    const bool isDigit = ch >= u'0' && ch <= u'9';
    const int d = isDigit ? ch.unicode() - u'0' : 0;
    switch (state) {
      case 0:
        if (isDigit) {
          number = 0;
          overflow = false;
          digit(d);
          state = 1;
        }
        break;
      case 1:
        if (isDigit) {
          digit(d);
        } else if (ch == u'-') {
          rangeStart = number;
          startOverflow = overflow;
          number = 0;
          overflow = false;
          state = 3;
        } else if (ch == u',') {
          b.AddNumber(number, overflow);
          state = 0;
        }
        break;
      case 3:
        if (isDigit) {
          number = 0;
          overflow = false;
          digit(d);
          state = 4;
        }
        break;
      case 4:
        if (isDigit) {
          digit(d);
        } else if (ch == u',') {
          b.AddRange(rangeStart, number, startOverflow || overflow);
          state = 0;
        }
        break;
    }
  }
  if (state == 1) b.AddNumber(number, overflow);
  if (state == 4) b.AddRange(rangeStart, number, startOverflow || overflow);
  if (error) *error = b.Error;
  return std::move(b.Codes);
}

#include "comm/gsm/DeviceText.h"

#include <algorithm>
#include <cctype>

#include "platform/codepage/CodePage.h"

namespace {

struct PhraseA {
  const char* Phrase;
  int32_t Code;
};

// The order matters: the first phrase that occurs wins.
const PhraseA kTableA[] = {
    {"Опасность", 23},
    {"Дист. трев. кнопка", 24},
    {"Ошибка связи", 20},
    {"Тревожная кнопка", 25},
    {"Вкл сист.сл.охр.", 156},
    {"Выкл сист.сл.охр.", 157},
    {"Пожар от службы охраны", 153},
    {"Оконч. патрулирования", 160},
    {"Нажата трев. кн. клав.", 186},
    {"Выход газа", 189},
    {"Тест системы", 88},
    {"Медицинская опасность", 224},
    {"Разряд батареи", 27},
    {"Восстанов.батареи", 28},
    {"Восст.сет.питания", 30},
    {"Потеря сет.питания", 29},
    {"Подача питания", 250},
    {"Автотест", 0},
    {"Вмешательство", 249},
    {"Тревога с задержкой", 217},
    {"Переуст.пож.сист.", 191},
    {"Угроза пожара", 252},
    {"Принуждение", 26},
    {"Вызов тех.службы", 51},
    {"Перегор.пред.сир.", 22},
    {"Сигн.пожар.сл.охр.", 153},
    {"Наруш тлф линии", 55},
    {"Восст тлф линии", 56},
    {"Пожар/опасн. от сл.охр.", 154},
    {"Прибытие тех.службы", 52},
    {"Восст.неиспр.сир.", 19},
    {"Восст.неиспр.шлейфа", 18},
    {"Неисправность шлейфа", 21},
    {"Завершен.програм.", 50},
    {"Зона1 разр.бат.прд", 57},
};

struct PhraseB {
  const char* Phrase;
  int32_t Base;  // 0: the number after the phrase is the code itself
  int32_t Max;
};

const PhraseB kTableB[] = {
    {"Событие", 0, 0},
    {"Тревога зоны", 97, 24},
    {"Восстанов. зоны", 161, 24},
    {"Пожар зоны", 193, 24},
    {"Постан. польз.", 65, 16},
    {"Снятие польз.", 33, 16},
    {"Задержка трев. зоны", 121, 8},
    {"Неисправность зоны", 225, 24},
    {"Отмена польз.", 1, 15},
    {"Исключ.охр.зоны", 129, 24},
};

bool ReadInt(const QString& s, int32_t* out) {
  bool ok = false;
  const int v = s.trimmed().toInt(&ok);
  if (ok) *out = v;
  return ok;
}

}  // namespace

int32_t PhraseTableA(const QString& text) {
  for (const PhraseA& p : kTableA)
    if (text.contains(QString::fromUtf8(p.Phrase))) return p.Code;
  return -1;
}

int32_t PhraseTableB(const QString& text) {
  for (const PhraseB& p : kTableB) {
    const QString phrase = QString::fromUtf8(p.Phrase);
    if (!text.contains(phrase)) continue;
    const int at = int(phrase.size());  // the number is read right after the phrase's length
    if (p.Base == 0) {
      // The code itself: the digits after the phrase and one separator.
      int end = at + 1;
      while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128) ++end;
      int32_t code = -1;
      if (end == at + 1 || !ReadInt(text.mid(at + 1, end - at - 1), &code)) return -1;
      return code;
    }
    QString digits = text.mid(at, 2);
    if (digits.size() == 2 && digits[1] == u' ') digits.truncate(1);
    int32_t n = 0;
    if (!ReadInt(digits, &n)) return -1;
    n = std::clamp(n, 1, p.Max);
    return p.Base + n - 1;
  }
  return -1;
}

TDeviceText ParseDeviceText(const QString& source, const QString& sender, const TCards& cards) {
  TDeviceText r;
  QString text = source;
  if (text.size() < 41) text += QString(41 - text.size(), u' ');

  if (text.startsWith(QStringLiteral("Раздел"))) {
    const QChar p = text[7];
    const int partition = p.isDigit() && p.unicode() < 128 ? p.digitValue() : -1;
    const TCard* found = nullptr;
    for (const TCard& c : cards) {
      if (c.GSMObjNum == sender && (c.Partition == partition || c.Partition == 0)) {
        found = &c;
        break;
      }
    }
    if (!found || found->Code < 1001 || found->Code > 32500) return r;
    r.Object = found->Code;
    text.remove(0, 9);
  } else {
    const bool five = text[12] != u' ';
    if (!ReadInt(text.mid(8, five ? 5 : 4), &r.Object)) return r;
    text.remove(0, five ? 14 : 13);
  }
  r.Read = true;

  r.Event = std::max(PhraseTableA(text), PhraseTableB(text));
  if (r.Event >= 0) {
    QString rest = text.mid(text.indexOf(u'=') + 1);
    rest.remove(u' ');
    if (!ReadInt(rest, &r.Value)) r.Value = 0;
  }
  return r;
}

bool SenderMatchesObject(const TCards& cards, int32_t object, const QString& sender) {
  return std::any_of(cards.begin(), cards.end(), [&](const TCard& c) {
    return c.Code == object && (c.GSMObjNum.isEmpty() || c.GSMObjNum == sender);
  });
}

QString DecodeBalance(const QByteArray& answer) {
  const QString error = QStringLiteral("Ошибка приема баланса");
  const int tag = answer.indexOf("+CUSD:");
  if (tag < 0) return error;
  const int q1 = answer.indexOf('"', tag);
  const int q2 = q1 < 0 ? -1 : answer.indexOf('"', q1 + 1);
  if (q2 < 0) return error;
  const QByteArray quoted = answer.mid(q1 + 1, q2 - q1 - 1);

  // The coding field after the closing quote, when the answer has one.
  int dcs = -1;
  {
    QByteArray tail = answer.mid(q2 + 1);
    const int comma = tail.indexOf(',');
    if (comma >= 0) {
      QByteArray field;
      for (int i = comma + 1; i < tail.size() && (std::isdigit(uchar(tail[i])) || tail[i] == ' '); ++i)
        field += tail[i];
      bool ok = false;
      const int v = field.trimmed().toInt(&ok);
      if (ok) dcs = v;
    }
  }
  const bool allHex = !quoted.isEmpty() && std::all_of(quoted.begin(), quoted.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
  });
  bool ucs2;
  if (dcs >= 0)
    ucs2 = allHex && (((dcs & 0xC0) == 0x40 && ((dcs >> 2) & 3) == 2) || dcs == 0x11);
  else
    ucs2 = allHex && quoted.size() % 4 == 0;
  if (!ucs2) return FromWin1251(quoted);

  const QByteArray bytes = QByteArray::fromHex(quoted);
  QString text;
  for (int i = 0; i + 1 < bytes.size(); i += 2)
    text += QChar(char16_t(uchar(bytes[i]) << 8 | uchar(bytes[i + 1])));
  return text;
}

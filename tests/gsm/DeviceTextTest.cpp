// Texts of the maker's GSM transmitters and USSD balance answers.
#include <gtest/gtest.h>

#include "comm/gsm/DeviceText.h"

namespace {

TCard MakeCard(int32_t code, const char* gsm, int32_t partition) {
  TCard c;
  c.Code = code;
  c.GSMObjNum = QString::fromUtf8(gsm);
  c.Partition = partition;
  return c;
}

}  // namespace

TEST(DeviceText, ObjectAndEvent) {
  const TCards cards = {MakeCard(5001, "1234567890", 2), MakeCard(5002, "1234567890", 0),
                        MakeCard(40000, "5555555555", 1), MakeCard(6001, "2222222222", 3)};
  struct Case {
    const char* Text;
    const char* Sender;
    bool Read;
    int32_t Object, Event, Value;
  } cases[] = {
      // Object number in characters 9..12, or 9..13 when the 13th is not a blank.
      {"Объект: 1234 Опасность", "", true, 1234, 23, 0},
      {"Объект: 12001 Опасность", "", true, 12001, 23, 0},
      {"Объект: 12x4 Опасность", "", false, 0, -1, 0},
      {"Объект: 1234 Привет", "", true, 1234, -1, 0},
      // Table B: the number right after the phrase; capped, and below 1 counts as 1.
      {"Объект: 1234 Тревога зоны3", "", true, 1234, 99, 0},
      {"Объект: 1234 Тревога зоны30", "", true, 1234, 120, 0},
      {"Объект: 1234 Тревога зоны 30", "", true, 1234, 99, 0},
      {"Объект: 1234 Тревога зоны0", "", true, 1234, 97, 0},
      {"Объект: 1234 Тревога зоныXY", "", true, 1234, -1, 0},
      {"Объект: 1234 Снятие польз.20", "", true, 1234, 48, 0},
      {"Объект: 1234 Отмена польз.7", "", true, 1234, 7, 0},
      {"Объект: 1234 Событие 250", "", true, 1234, 250, 0},
      {"Объект: 1234 Событие:17 Опасность", "", true, 1234, 23, 0},
      // Both tables: the larger code.
      {"Объект: 1234 Тревога зоны5 Опасность", "", true, 1234, 101, 0},
      {"Объект: 1234 Событие 5 Вмешательство", "", true, 1234, 249, 0},
      // The first phrase of table A in table order wins.
      {"Объект: 1234 Автотест Опасность", "", true, 1234, 23, 0},
      // The value after "=", blanks removed.
      {"Объект: 1234 Разряд батареи =1 2", "", true, 1234, 27, 12},
      {"Объект: 1234 Разряд батареи =abc", "", true, 1234, 27, 0},
      // Partitions: the first card of the sender with that partition or partition 0.
      {"Раздел 2 Тревога зоны3", "1234567890", true, 5001, 99, 0},
      {"Раздел 2 Тревога зоны30", "1234567890", true, 5001, 120, 0},
      {"Раздел 7 Тревога зоны3", "1234567890", true, 5002, 99, 0},
      {"Раздел 1 Тревога зоны3", "5555555555", false, 0, -1, 0},  // code out of range
      {"Раздел 1 Тревога зоны3", "2222222222", false, 0, -1, 0},  // wrong partition
      {"Раздел 2 Тревога зоны3", "9999999999", false, 0, -1, 0},
      {"", "", false, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const TDeviceText r =
        ParseDeviceText(QString::fromUtf8(c.Text), QString::fromUtf8(c.Sender), cards);
    EXPECT_EQ(r.Read, c.Read);
    if (!c.Read) continue;
    EXPECT_EQ(r.Object, c.Object);
    EXPECT_EQ(r.Event, c.Event);
    EXPECT_EQ(r.Value, c.Value);
  }
}

TEST(DeviceText, EveryTablePhraseIsFound) {
  struct Case {
    const char* Phrase;
    int32_t Code;
  } tableA[] = {
      {"Дист. трев. кнопка", 24},   {"Ошибка связи", 20},         {"Тревожная кнопка", 25},
      {"Вкл сист.сл.охр.", 156},    {"Выкл сист.сл.охр.", 157},   {"Пожар от службы охраны", 153},
      {"Оконч. патрулирования", 160}, {"Нажата трев. кн. клав.", 186}, {"Выход газа", 189},
      {"Тест системы", 88},         {"Медицинская опасность", 224}, {"Восстанов.батареи", 28},
      {"Восст.сет.питания", 30},    {"Потеря сет.питания", 29},   {"Подача питания", 250},
      {"Автотест", 0},              {"Тревога с задержкой", 217}, {"Переуст.пож.сист.", 191},
      {"Угроза пожара", 252},       {"Принуждение", 26},          {"Вызов тех.службы", 51},
      {"Перегор.пред.сир.", 22},    {"Сигн.пожар.сл.охр.", 153},  {"Наруш тлф линии", 55},
      {"Восст тлф линии", 56},      {"Пожар/опасн. от сл.охр.", 154}, {"Прибытие тех.службы", 52},
      {"Восст.неиспр.сир.", 19},    {"Восст.неиспр.шлейфа", 18},  {"Неисправность шлейфа", 21},
      {"Завершен.програм.", 50},    {"Зона1 разр.бат.прд", 57},
  };
  for (const Case& c : tableA) EXPECT_EQ(PhraseTableA(QString::fromUtf8(c.Phrase)), c.Code) << c.Phrase;

  Case tableB[] = {  // number 2 after each phrase
      {"Восстанов. зоны", 162}, {"Пожар зоны", 194},       {"Постан. польз.", 66},
      {"Задержка трев. зоны", 122}, {"Неисправность зоны", 226}, {"Исключ.охр.зоны", 130},
  };
  for (const Case& c : tableB)
    EXPECT_EQ(PhraseTableB(QString::fromUtf8(c.Phrase) + "2 "), c.Code) << c.Phrase;
}

TEST(DeviceText, SenderMatchesObject) {
  const TCards cards = {MakeCard(1001, "", 0), MakeCard(1002, "1234567890", 0)};
  EXPECT_TRUE(SenderMatchesObject(cards, 1001, "5555555555"));
  EXPECT_TRUE(SenderMatchesObject(cards, 1002, "1234567890"));
  EXPECT_FALSE(SenderMatchesObject(cards, 1002, "5555555555"));
  EXPECT_FALSE(SenderMatchesObject(cards, 1003, "1234567890"));
}

TEST(DeviceText, BalanceAnswers) {
  struct Case {
    const char* Answer;
    const char* Shown;
  } cases[] = {
      {"\r\n+CUSD: 0,\"Balans 100.50 r. \"\"\",15\r\n", "Balans 100.50 r. "},
      {"+CUSD: 0,\"04110430043B0430043D0441003A0020003100300030\",72", "Баланс: 100"},
      {"+CUSD: 2,\"0401043B04510020\"", "Ёлё "},
      {"+CUSD: 0,\"1234\",15", "1234"},  // digits of a plain answer are not taken for hex
      {"+CUSD: 0,\"100\"", "100"},
      {"+CUSD: 0,\"\xc1\xe0\xeb\xe0\xed\xf1 5\",15", "Баланс 5"},
      {"OK", "Ошибка приема баланса"},
      {"+CUSD: 0,\"no end", "Ошибка приема баланса"},
      {"\"x\" \"y\"", "Ошибка приема баланса"},
      {"", "Ошибка приема баланса"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecodeBalance(QByteArray(c.Answer)), QString::fromUtf8(c.Shown)) << c.Answer;
}

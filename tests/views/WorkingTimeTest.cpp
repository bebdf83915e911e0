#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/views/ViewsTestKit.h"
#include "views/reports/RtfWriter.h"
#include "views/reports/WorkingTime.h"

using namespace views_test;

namespace {

const TDateTime kDay = dt::encodeDate(2026, 3, 10);
TDateTime At(int day, int h, int m) { return kDay + day + dt::encodeTime(h, m, 0); }

TEST(FormatFixed, ZeroFilledIntegerPart) {
  const struct {
    double Value;
    int Int, Dec;
    const char* Text;
  } cases[] = {{10, 3, 2, "010.00"},   {10, 4, 2, "0010.00"}, {0, 3, 2, "000.00"},
               {1234.5, 3, 2, "1234.50"}, {2.345, 3, 2, "002.35"}, {-1.5, 3, 2, "-001.50"},
               {-0.001, 3, 2, "000.00"}};
  for (const auto& c : cases) EXPECT_EQ(FormatFixed(c.Value, c.Int, c.Dec), QString::fromUtf8(c.Text)) << c.Value;
}

class WorkingTimeTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadEventTypes(types); }
  TEventTypes types;
  // The text lines after the six header lines.
  QStringList Body(const QString& object, const QString& tariff, int days = 1) {
    TWorkingTimeCalc calc(types, [this](TDeviceMsgs& list, TDateTime since, TDateTime till) {
      ++reads;
      list.clear();
      for (const TDeviceMsg& m : log)
        if (m.MsgDate >= since && m.MsgDate <= till) list.push_back(m);
    });
    TWorkingText out;
    QString error;
    EXPECT_TRUE(calc.Calculate(object, tariff, kDay, kDay + days - 1, &out, &error)) << error.toStdString();
    header = out.Lines.mid(0, 6);
    text = out;
    return out.Lines.mid(6);
  }
  TDeviceMsgs log;
  QStringList header;
  TWorkingText text;
  int reads = 0;
};

TEST_F(WorkingTimeTest, IntervalsAndTotals) {
  const struct {
    const char* Name;
    TDeviceMsgs Log;
    const char* Tariff;
    int Days;
    QStringList Body;
  } cases[] = {
      {"one armed day",
       {Msg(At(0, 8, 0), 5, kArm), Msg(At(0, 18, 0), 5, kDisarm)},
       "1", 1,
       {"10.03.2026 8:00:00 - 10.03.2026 18:00:00  =  010.00 ч.     0010.00 р.", "",
        "ИТОГО 010.00 ч.     0010.00 р."}},
      {"first a disarming: from the start of the first day",
       {Msg(At(0, 6, 0), 5, kDisarm), Msg(At(0, 20, 0), 5, kArm), Msg(At(0, 22, 0), 5, kDisarm)},
       "2.5", 1,
       {"10.03.2026 - 10.03.2026 6:00:00  =  006.00 ч.     0015.00 р.",
        "10.03.2026 20:00:00 - 10.03.2026 22:00:00  =  002.00 ч.     0005.00 р.", "",
        "ИТОГО 008.00 ч.     0020.00 р."}},
      {"a second arming counts only once",
       {Msg(At(0, 8, 0), 5, kArm), Msg(At(0, 9, 0), 5, kArm), Msg(At(0, 12, 0), 5, kDisarm)},
       "1", 1,
       {"10.03.2026 8:00:00 - 10.03.2026 12:00:00  =  004.00 ч.     0004.00 р.", "",
        "ИТОГО 004.00 ч.     0004.00 р."}},
      {"still armed at the end: up to the end of the last day, across days",
       {Msg(At(0, 8, 0), 5, kArm), Msg(At(1, 6, 0), 5, kDisarm), Msg(At(1, 18, 0), 5, kArm)},
       "1", 2,
       {"10.03.2026 8:00:00 - 11.03.2026 6:00:00  =  022.00 ч.     0022.00 р.",
        "11.03.2026 18:00:00 - 12.03.2026  =  006.00 ч.     0006.00 р.", "",
        "ИТОГО 028.00 ч.     0028.00 р."}},
      {"other objects and other start codes are not counted",
       {Msg(At(0, 8, 0), (1 << 16) | 5, kArm), Msg(At(0, 9, 0), 6, kArm),
        Msg(At(0, 10, 0), 5, kArm), Msg(At(0, 11, 0), 5, kAlarm), Msg(At(0, 12, 0), 5, kDisarm)},
       "1", 1,
       {"10.03.2026 10:00:00 - 10.03.2026 12:00:00  =  002.00 ч.     0002.00 р.", "",
        "ИТОГО 002.00 ч.     0002.00 р."}},
      {"no arming or disarming",
       {Msg(At(0, 8, 0), 5, kAlarm)},
       "1", 1,
       {"За период не было постановок на охрану и снятий с охраны"}},
  };
  for (const auto& c : cases) {
    log = c.Log;
    reads = 0;
    EXPECT_EQ(Body(QStringLiteral("5"), QString::fromUtf8(c.Tariff), c.Days), c.Body) << c.Name;
    EXPECT_EQ(reads, c.Days) << c.Name;  // one day at a time
  }
  EXPECT_EQ(header, (QStringList{"Сведения о продолжительности", "нахождения под охраной", "",
                                 "Период: 10.03.2026 - 10.03.2026", "Тариф за час: 1 р.", ""}));
}

TEST_F(WorkingTimeTest, FontsOfTheTitleAndTotalLines) {
  log = {Msg(At(0, 8, 0), 5, kArm), Msg(At(0, 18, 0), 5, kDisarm)};
  Body(QStringLiteral("5"), QStringLiteral("1"));
  EXPECT_EQ(text.TitleLines, (std::vector<int>{0, 1}));
  EXPECT_EQ(text.SubtitleLines, (std::vector<int>{3, 4, 8}));
}

TEST_F(WorkingTimeTest, NumbersAndReadsThatFail) {
  const struct {
    const char* Object;
    const char* Tariff;
    bool Throws;
  } cases[] = {{"5x", "1", false}, {"5", "один", false}, {"", "1", false}, {"5", "1", true}};
  for (const auto& c : cases) {
    TWorkingTimeCalc calc(types, [&](TDeviceMsgs&, TDateTime, TDateTime) {
      if (c.Throws) throw std::runtime_error("database is gone");
    });
    TWorkingText out;
    out.Lines = QStringList{"old"};
    QString error;
    EXPECT_FALSE(calc.Calculate(QString::fromUtf8(c.Object), QString::fromUtf8(c.Tariff), kDay, kDay,
                                &out, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(out.Lines, QStringList{"old"});
  }
}

TEST(RtfWriter, FontsSizesEscapesAndCyrillic) {
  TRtfWriter w;
  w.AddParagraph(QStringLiteral("Итого {1}\\"), QStringLiteral("Times New Roman Cyr"), 16);
  w.AddParagraph(QStringLiteral("plain"));
  const QByteArray d = w.Document();
  EXPECT_TRUE(d.startsWith("{\\rtf1\\ansi"));
  EXPECT_TRUE(d.contains("{\\f1\\fnil\\fcharset204 Times New Roman Cyr;}"));
  EXPECT_TRUE(d.contains("\\f1\\fs32 \\u1048?\\u1090?\\u1086?\\u1075?\\u1086? \\{1\\}\\\\\\par"));
  EXPECT_TRUE(d.contains("\\f0\\fs20 plain\\par"));
  EXPECT_EQ(d.count('{') - d.count("\\{"), d.count('}') - d.count("\\}"));
}

}  // namespace

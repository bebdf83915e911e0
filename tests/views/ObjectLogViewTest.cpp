#include <gtest/gtest.h>

#include <stdexcept>

#include "core/context/CoreContext.h"
#include "core/records/Card.h"
#include "core/records/MsgTimes.h"
#include "tests/views/ViewsTestKit.h"
#include "views/objectlog/ObjectLogView.h"

using namespace views_test;

namespace {

const TDateTime kDay = dt::encodeDate(2026, 3, 10);
TDateTime At(int h, int m, int s = 0) { return kDay + dt::encodeTime(h, m, s); }

TEST(LogFilter, ModesTestsObjectsStartCodeAndMessages) {
  TLogFilter none;
  TLogFilter hide;
  hide.HideTests = true;
  TLogFilter objects;
  objects.ByObject = true;
  objects.Objects = {10, 11, 12};
  TLogFilter startCode;
  startCode.ByStartCode = true;
  startCode.StartCode = 3;
  TLogFilter messages;
  messages.ByMessage = true;
  messages.Messages.set(kAlarm - kMinEventCode);

  const struct {
    TLogMode Mode;
    const TLogFilter* Filter;
    int32_t Obj;
    int32_t Code;
    bool Passes;
  } cases[] = {
      {TLogMode::Objects, &none, 10, kAlarm, true},
      {TLogMode::Objects, &none, 10, 255, true},
      {TLogMode::Objects, &none, 0, kLogin, false},
      {TLogMode::Objects, &none, 10, kAck, false},
      {TLogMode::Users, &none, 0, kLogin, true},
      {TLogMode::Users, &none, 10, kAck, true},
      {TLogMode::Users, &none, 10, kAlarm, false},
      {TLogMode::Users, &none, 10, 0, false},
      {TLogMode::Full, &none, 10, kAlarm, true},
      {TLogMode::Full, &none, 0, kLogin, true},
      // tests hidden in every mode
      {TLogMode::Objects, &hide, 10, kTest, false},
      {TLogMode::Full, &hide, 10, kTest88, false},
      {TLogMode::Full, &hide, 10, kNote, true},
      {TLogMode::Objects, &none, 10, kTest88, true},
      // the whole object code counts: start code 1 on object 10 is not object 10
      {TLogMode::Objects, &objects, 10, kAlarm, true},
      {TLogMode::Objects, &objects, 12, kAlarm, true},
      {TLogMode::Objects, &objects, 13, kAlarm, false},
      {TLogMode::Objects, &objects, (1 << 16) | 10, kAlarm, false},
      {TLogMode::Objects, &startCode, (3 << 16) | 10, kAlarm, true},
      {TLogMode::Objects, &startCode, 10, kAlarm, false},
      {TLogMode::Objects, &messages, 10, kAlarm, true},
      {TLogMode::Objects, &messages, 10, kArm, false},
      {TLogMode::Full, &messages, 0, 1000, false},  // a code outside the table has no item
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PassesLogFilter(Msg(kDay, c.Obj, c.Code), c.Mode, *c.Filter), c.Passes)
        << "mode " << int(c.Mode) << " obj " << c.Obj << " code " << c.Code;
  }
}

TEST(LogFilter, MessageListHoldsTheCodesWithTextInOrder) {
  TEventTypes types;
  LoadEventTypes(types);
  EXPECT_EQ(MessageFilterCodes(types),
            (std::vector<int32_t>{kLogin, kTest, kArm, kDisarm, kAlarm, kNote, kTest88, 255, kAck}));
}

class ObjectLogViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadEventTypes(EventTypes);
    Cards = {Card(10, "Аптека"), Card(11, "Склад"), Card(40, "Машина")};
    Cards[1].E_Mail_Addr = QStringLiteral("sklad@example.org");
    Cards[2].Moved = 1;
    CardsChanged();
    ctx.MsgTimes.Reset();
  }
  void CardsChanged() { ctx.CardsChanged(); }
  TCoreContext ctx;
  TCards& Cards = ctx.Cards;
  TEventTypes& EventTypes = ctx.EventTypes;
  TObjectLogView View() {
    return TObjectLogView(ctx, [this](TDeviceMsgs& list, TDateTime since, TDateTime till) {
      ++reads;
      lastSince = since;
      lastTill = till;
      if (fail) throw std::runtime_error("lock conflict");
      list.clear();
      for (const TDeviceMsg& m : log)
        if (m.MsgDate >= since && m.MsgDate <= till) list.push_back(m);
    });
  }
  TLogRequest Day() {
    TLogRequest r;
    r.FirstDay = r.LastDay = kDay;
    return r;
  }

  TDeviceMsgs log;
  bool fail = false;
  int reads = 0;
  TDateTime lastSince = 0, lastTill = 0;
};

TEST_F(ObjectLogViewTest, ReadsTheWholeDaysAndNumbersDeviceAndOtherRecordsApart) {
  log = {Msg(At(8, 0), 10, kArm), Msg(At(8, 1), 0, kLogin), Msg(At(9, 0), 11, kAlarm),
         Msg(At(9, 5), 11, kAck), Msg(kDay + 1 + dt::encodeTime(0, 0, 1), 10, kDisarm)};
  TObjectLogView v = View();
  v.SetMode(TLogMode::Full);
  QString error;
  ASSERT_TRUE(v.Show(Day(), &error)) << error.toStdString();
  EXPECT_DOUBLE_EQ(lastSince, kDay);
  EXPECT_DOUBLE_EQ(lastTill, kDay + 0.999999);
  ASSERT_EQ(v.Lines().size(), 4u);
  std::vector<int32_t> seq;
  for (const TDeviceMsg& m : v.Records()) seq.push_back(m.SeqNo);
  EXPECT_EQ(seq, (std::vector<int32_t>{1, 1, 2, 2}));
  EXPECT_TRUE(v.Lines()[0].Text.startsWith(QStringLiteral("№ 0001 Код 00010 / Взят под охрану")))
      << v.Lines()[0].Text.toStdString();
  EXPECT_TRUE(v.Lines()[2].Text.startsWith(QStringLiteral("№ 0002 Код 00011 / Тревога")));
  const std::vector<TMsgColor> colors = {TMsgColor::Green, TMsgColor::Black, TMsgColor::Red,
                                         TMsgColor::Black};
  for (size_t i = 0; i < colors.size(); ++i) EXPECT_EQ(v.Lines()[i].Color, colors[i]) << i;
}

TEST_F(ObjectLogViewTest, ObjectRangeShowsOnlyThoseObjectsWithoutStartCode) {
  log = {Msg(At(8, 0), 9, kAlarm), Msg(At(8, 1), 10, kAlarm), Msg(At(8, 2), 12, kAlarm),
         Msg(At(8, 3), (2 << 16) | 11, kAlarm), Msg(At(8, 4), 13, kAlarm)};
  TObjectLogView v = View();
  TLogRequest r = Day();
  r.ByObject = true;
  r.ObjectText = QStringLiteral("10-12");
  ASSERT_TRUE(v.Show(r, nullptr));
  ASSERT_EQ(v.Lines().size(), 2u);
  EXPECT_TRUE(v.Lines()[0].Text.contains(QStringLiteral("00010")));
  EXPECT_TRUE(v.Lines()[1].Text.contains(QStringLiteral("00012")));
}

TEST_F(ObjectLogViewTest, FailuresAreReportedAndKeepWhatWasShown) {
  log = {Msg(At(8, 0), 10, kAlarm)};
  TObjectLogView v = View();
  ASSERT_TRUE(v.Show(Day(), nullptr));
  ASSERT_EQ(v.Lines().size(), 1u);

  TLogRequest badStart = Day();
  badStart.ByStartCode = true;
  badStart.StartCodeText = QStringLiteral("3a");
  TLogRequest badList = Day();
  badList.ByObject = true;
  badList.ObjectText = QStringLiteral("1-999999999");
  for (const TLogRequest& r : {badStart, badList}) {
    QString error;
    EXPECT_FALSE(v.Show(r, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(v.Lines().size(), 1u);
  }
  fail = true;
  QString error;
  EXPECT_FALSE(v.Show(Day(), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("lock conflict"))) << error.toStdString();
  EXPECT_EQ(v.Lines().size(), 1u);
}

TEST_F(ObjectLogViewTest, PeriodEndingBeforeItStartsShowsNothing) {
  log = {Msg(At(8, 0), 10, kAlarm)};
  TObjectLogView v = View();
  TLogRequest r = Day();
  r.LastDay = kDay - 1;
  ASSERT_TRUE(v.Show(r, nullptr));
  EXPECT_TRUE(v.Lines().empty());
}

TEST_F(ObjectLogViewTest, SecondHalfOfAPositionIsPairedWithinFourSeconds) {
  // Mobile object 40: first half is event 255 on 41 (bit 0), the second half arrives on 42.
  log = {Msg(At(10, 0, 0), 41, 255), Msg(At(10, 0, 4), 42, 17),   // paired: no coordinates
         Msg(At(11, 0, 0), 41, 255), Msg(At(11, 0, 5), 42, 17),   // too late: coordinates
         Msg(At(12, 0, 0), 42, 17)};                              // no first half at all
  TObjectLogView v = View();
  ASSERT_TRUE(v.Show(Day(), nullptr));
  ASSERT_EQ(v.Lines().size(), 5u);
  EXPECT_FALSE(v.Lines()[1].Text.contains(QStringLiteral("X="))) << v.Lines()[1].Text.toStdString();
  EXPECT_TRUE(v.Lines()[3].Text.contains(QStringLiteral("X=17"))) << v.Lines()[3].Text.toStdString();
  EXPECT_TRUE(v.Lines()[4].Text.contains(QStringLiteral("X=17")));
}

TEST_F(ObjectLogViewTest, MailAddressOnlyForOneObjectWithACard) {
  log = {Msg(At(8, 0), 11, kAlarm)};
  TObjectLogView v = View();
  const struct {
    bool ByObject;
    const char* Text;
    const char* Address;
  } cases[] = {{true, "11", "sklad@example.org"},
               {true, "11,12", ""},
               {true, "99", ""},
               {false, "11", ""}};
  for (const auto& c : cases) {
    TLogRequest r = Day();
    r.ByObject = c.ByObject;
    r.ObjectText = QString::fromUtf8(c.Text);
    ASSERT_TRUE(v.Show(r, nullptr));
    EXPECT_EQ(v.MailAddress(), QString::fromUtf8(c.Address)) << c.Text;
  }
  TLogRequest r = Day();
  r.LastDay = kDay + 2;
  r.ObjectText = QStringLiteral("11");
  ASSERT_TRUE(v.Show(r, nullptr));
  EXPECT_EQ(v.MailText(QStringLiteral("line")),
            QStringLiteral("Объекты: 11\nПериод: 10.03.2026 - 12.03.2026\n\nline"));
}

}  // namespace

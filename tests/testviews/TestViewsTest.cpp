// The test views: key word, test transmitter, current-receiver window and signal level gauge.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>

#include "core/testviews/KeyWord.h"
#include "core/testviews/TestTransmitter.h"
#include "core/testviews/forms/TTransmitter.h"
#include "core/testviews/forms/TfCurDevice.h"
#include "core/testviews/forms/TfVirtaLevel.h"
#include "platform/clock/Clock.h"
#include "tests/support/WidgetsTestApp.h"

namespace {

TEST(KeyWord, WholeWordOpensAndAMistakeStartsOver) {
  struct Case {
    const char* typed;
    int opens;  // how often the word completed
  } cases[] = {
      {"Zebra_Lamp", 1},
      {"xxZebra_Lamp", 1},
      {"Zebra_Lxamp", 0},              // one wrong character in the middle
      {"Zebra_LZebra_Lamp", 0},        // the mismatching "Z" does not start a new attempt
      {"Zebra_LxZebra_Lamp", 1},
      {"ZZebra_Lamp", 0},              // the second Z mismatches and is dropped: "ebra_Lamp" follows
      {"zebra_lamp", 0},               // letter case counts
      {"Zebra_LampZebra_Lamp", 2},
  };
  for (const Case& c : cases) {
    TKeyWord k(QStringLiteral("Zebra_Lamp"));
    int opens = 0;
    for (QChar ch : QString::fromLatin1(c.typed)) opens += k.Feed(ch);
    EXPECT_EQ(opens, c.opens) << c.typed;
  }
  TKeyWord other(QStringLiteral("Тест"));
  int opens = 0;
  for (QChar ch : QStringLiteral("Тест")) opens += other.Feed(ch);
  EXPECT_EQ(opens, 1);
}

TEST(TestTransmitter, ListObjectRangeAndSentRecord) {
  const QStringList texts = TTestTransmitter::EventTexts();
  ASSERT_EQ(texts.size(), 255);
  EXPECT_EQ(texts[0], "АВТОТЕСТ.");
  EXPECT_EQ(texts[156], "ВКЛ.СИСТ.СЛ.ОХР. ");  // trailing blank kept
  EXPECT_EQ(texts[254], "УТЕЧКА ВОДЫ");

  ScopedManualClock clock(dt::encodeDate(2026, 12, 11) + dt::encodeTime(9, 5, 0));
  std::vector<std::pair<char, TDeviceMsg>> seen;
  TTestTransmitter t([&](const TDeviceMsg& m) { seen.push_back({'s', m}); },
                     [&](const TDeviceMsg& m) { seen.push_back({'a', m}); });
  EXPECT_EQ(t.ObjectCode(), 1001);
  EXPECT_FALSE(t.SetObjectCode(1000));
  EXPECT_FALSE(t.SetObjectCode(32501));
  EXPECT_EQ(t.ObjectCode(), 1001);
  EXPECT_TRUE(t.SetObjectCode(32500));
  EXPECT_FALSE(t.SelectCode(255));
  EXPECT_TRUE(t.SelectCode(25));
  t.Send();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, 's');  // the receiver line first, then the intake
  EXPECT_EQ(seen[1].first, 'a');
  const TDeviceMsg& m = seen[1].second;
  EXPECT_EQ(m.ObjCode, 32500);
  EXPECT_EQ(m.MsgCode, 25);
  EXPECT_EQ(m.Channel, kChannelNetwork);
  EXPECT_EQ(m.Direct, 1);
  EXPECT_EQ(m.Level, 0);
  EXPECT_DOUBLE_EQ(m.MsgDate, Now());
}

TEST(TestViewForms, TransmitterWindowSendsAndOnlyHides) {
  testsupport::EnsureWidgetsApp();
  TDeviceMsgs accepted;
  TTestTransmitter logic(nullptr, [&](const TDeviceMsg& m) { accepted.push_back(m); });
  TTransmitter w(logic);
  w.show();
  EXPECT_EQ(w.windowTitle(), "Transmitter");
  EXPECT_EQ(w.ComboBox1->count(), 255);
  EXPECT_EQ(w.ComboBox1->currentIndex(), 0);
  w.SpinEdit1->setValue(40000);  // refused by the field's range
  EXPECT_EQ(w.SpinEdit1->value(), 32500);
  w.SpinEdit1->setValue(1001);
  w.BitBtn2->click();  // code 0: an autotest of object 1001
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0].ObjCode, 1001);
  EXPECT_EQ(accepted[0].MsgCode, 0);
  w.close();
  EXPECT_FALSE(w.isVisible());
}

TEST(TestViewForms, CurrentReceiverKeepsAtMost100LinesAndLevelGaugeColours) {
  testsupport::EnsureWidgetsApp();
  TfCurDevice cur;
  EXPECT_EQ(cur.windowTitle(), "Текущие сообщения с приемника");
  for (int i = 1; i <= 101; ++i) cur.AddLine(QStringLiteral("line %1").arg(i));
  EXPECT_EQ(cur.Text().split('\n').size(), 101);
  cur.AddLine("line 102");  // over 100: cut back to the newest 90, then the new line
  const QStringList kept = cur.Text().split('\n');
  ASSERT_EQ(kept.size(), 91);
  EXPECT_EQ(kept.front(), "line 12");
  EXPECT_EQ(kept.back(), "line 102");
  // Lines that came while the window was hidden are drawn when it is shown; shown, it appends
  // and trims the same way.
  TfCurDevice shown;
  for (int i = 1; i <= 95; ++i) shown.AddLine(QStringLiteral("line %1").arg(i));
  shown.show();
  EXPECT_EQ(shown.findChild<QTextEdit*>()->toPlainText().split('\n').size(), 95);
  for (int i = 96; i <= 102; ++i) shown.AddLine(QStringLiteral("line %1").arg(i));
  EXPECT_EQ(shown.findChild<QTextEdit*>()->toPlainText(), cur.Text());

  TfVirtaLevel level;
  EXPECT_EQ(level.windowTitle(), "Уровень сигнала");
  EXPECT_TRUE(level.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(level.Background(), QColor(0, 255, 0));
  EXPECT_EQ(level.Maximum(), 40);
  struct Case {
    int level;
    QColor colour;
  } cases[] = {{5, Qt::white}, {10, Qt::yellow}, {25, Qt::green}, {40, Qt::red}, {41, Qt::red}, {19, Qt::yellow}};
  for (const Case& c : cases) {
    level.SetLevel(c.level);
    EXPECT_EQ(level.Background(), c.colour) << c.level;
    EXPECT_EQ(level.Level(), c.level);
  }
  level.show();
  EXPECT_FALSE(level.grab().isNull());
}

}  // namespace

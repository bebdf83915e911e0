// An alarm from a receiver to the operator's acknowledgement, through the real event processor
// and supervision tick: the card opens, the siren and the spoken code play (recording sink),
// the speaker beeps, and acknowledging logs -6.
#include <gtest/gtest.h>

#include "core/context/CoreContext.h"
#include "core/alarms/AlarmAdapters.h"
#include "core/alarms/SoundThreads.h"
#include "core/processor/EventProcessor.h"
#include "core/processor/MemoryPorts.h"
#include "core/records/Classify.h"
#include "core/records/EventTypes.h"
#include "core/settings/Settings.h"
#include "platform/clock/Clock.h"
#include "platform/sound/RecordingSoundOutput.h"
#include "tests/alarms/AlarmTestKit.h"
#include "tests/support/TestCoreState.h"

namespace {

class AlarmPathTest : public ::testing::Test, public TTestCoreState {
 protected:
  AlarmPathTest()
      : clock(dt::encodeDate(2026, 3, 5) + dt::encodeTime(10, 0, 0)),
        cards(ctx, &out),
        adapter(cards),
        supervision(processor, ctx, TSupervisionPorts{&adapter, nullptr, nullptr}) {
    Settings() = TSettings{};
    EventTypes.Reset();
    TEventType* alarm = EventTypes.Find(97);
    alarm->Name = QStringLiteral("Тревога зоны 1");
    alarm->MsgType = kMsgTypeAlarm;
    alarm->Zone = 1;
    SetInternalEventTexts(EventTypes);
    TCard bank = MakeCard(1234, QStringLiteral("Банк"));
    bank.Status = kStatusArmed;
    Cards = {bank};

    TProcessorPorts ports;
    ports.AlarmCards = &cards;
    ports.ObjectLog = &log;
    processor.SetPorts(ports);
    processor.Reset(Now());
    cards.SetObjectLog(&log);
  }
  ~AlarmPathTest() override {
    Cards.clear();
    EventTypes.Reset();
    Settings() = TSettings{};
  }


  ScopedManualClock clock;
  RecordingSoundOutput out;
  TMemoryObjectLog log;
  TEventProcessor processor{ctx};
  TAlarmCards cards;
  TSupervisionAlarms adapter;
  TSupervision supervision;
};

TEST_F(AlarmPathTest, ReceiverAlarmToAcknowledgement) {
  TScopedUser user(ctx.User, kUserOperator, 3);
  TSCardSoundThread cardThread(cards.Sound().Shared(), out);
  TDynamicSoundThread speakerThread(cards.Sound().Shared(), out);
  out.SetPlayDurationMs(5);
  cardThread.Start();
  speakerThread.Start();

  TDeviceMsg m;
  m.MsgDate = Now();
  m.ObjCode = 1234;
  m.MsgCode = 97;
  m.Level = 45;
  m.Direct = 1;
  m.Channel = kChannelSerial;
  processor.AcceptEvent(m);
  EXPECT_EQ(cards.CardQueue().Count(), 1);

  clock.AdvanceMs(500);
  supervision.Tick();
  const TDangerCardState& w = cards.Window(0);
  ASSERT_GE(w.Tag, kFirstShowTag);
  EXPECT_EQ(w.Card.Code, 1234);
  EXPECT_EQ(w.Text, QStringLiteral("Тревога зоны 1"));
  EXPECT_EQ(w.LevelText(), QStringLiteral("45"));
  EXPECT_FALSE(w.Buffered);

  ASSERT_TRUE(out.WaitFor(
      [](const QStringList& all) {
        const QStringList p = all.filter(QStringLiteral("play "));  // the speaker's tones interleave
        const qsizetype a = p.indexOf(QStringLiteral("play sounds/12.wav"));
        return a >= 0 && p.indexOf(QStringLiteral("play sounds/30.wav"), a) == a + 1 &&
               p.indexOf(QStringLiteral("play sounds/4.wav"), a) == a + 2 &&
               p.contains(QStringLiteral("play sounds/sirena.wav")) && all.contains(QStringLiteral("tone 440 800"));
      },
      5000))
      << out.Played().join(QLatin1Char('\n')).toStdString();

  ASSERT_EQ(cards.Acknowledge(0), TAckResult::Done);
  ASSERT_FALSE(log.Written.empty());
  const TDeviceMsg& handled = log.Written.back();
  EXPECT_EQ(handled.MsgCode, -6);
  EXPECT_EQ(handled.ObjCode, 1234);
  EXPECT_EQ(handled.OperId, 3);
  EXPECT_FALSE(cards.Sound().Sounding());
  cardThread.Terminate();
  speakerThread.Terminate();
}

// Silence of all objects raises a system alarm that opens on the next tick.
TEST_F(AlarmPathTest, SilenceOfAllObjectsOpensASystemAlarm) {
  TScopedUser user(ctx.User, kUserOperator, 3);
  clock.AdvanceSeconds(Settings().MaxUpdate / dt::kSecond + 1);
  supervision.Tick();
  supervision.Tick();
  const TDangerCardState& w = cards.Window(0);
  ASSERT_GE(w.Tag, kFirstShowTag);
  EXPECT_TRUE(w.IsSystemAlarm());
  EXPECT_EQ(w.Text, QStringLiteral("Нет сообщений с объектов"));
  EXPECT_EQ(w.Caption(), QStringLiteral("Тревожная ситуация"));
  EXPECT_TRUE(cards.Sound().Sounding());
}

}  // namespace

namespace {

// The operators' dialog and checks behind the acknowledgement: chief's password first.
TEST(OperatorPasswordAsker, ChiefThenOperatorCode) {
  const struct {
    bool ok;
    const char* typed;
    TPasswordAnswer::Kind kind;
    int32_t oper;
  } cases[] = {
      {false, "chief", TPasswordAnswer::Cancelled, 0},
      {true, "chief", TPasswordAnswer::Accepted, -1},
      {true, "1111", TPasswordAnswer::Accepted, 12},
      {true, "9999", TPasswordAnswer::Wrong, 0},
      {true, "", TPasswordAnswer::Wrong, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    QString prompt;
    TOperatorPasswordAsker asker(
        [&](QString& text, const QString& p) {
          prompt = p;
          text = QString::fromLatin1(c.typed);
          return c.ok;
        },
        [](const QString& t) { return t == QLatin1String("chief"); },
        [](const QString& t) { return t == QLatin1String("1111") ? 12 : 0; });
    const TPasswordAnswer a = asker.AskPassword(QStringLiteral("Введите пароль"));
    EXPECT_EQ(prompt, QStringLiteral("Введите пароль"));
    EXPECT_EQ(a.Result, c.kind);
    EXPECT_EQ(a.OperId, c.oper);
  }
}

}  // namespace

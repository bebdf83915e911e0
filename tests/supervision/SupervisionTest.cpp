// Supervision tick scenarios against the real event processor (with its in-memory ports),
// driven by the manual clock.
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "core/context/CoreContext.h"
#include "core/board/CardCommands.h"
#include "core/processor/EventProcessor.h"
#include "core/processor/MemoryPorts.h"
#include "core/records/Classify.h"
#include "core/records/EventTypes.h"
#include "core/session/UserState.h"
#include "core/settings/Settings.h"
#include "core/supervision/Supervision.h"
#include "platform/clock/Clock.h"
#include "tests/support/TestCoreState.h"

namespace {
struct Recorder : ISupervisionAlarms, ISupervisionBoard, ISupervisionServices {
  QStringList calls;  // order of the periodic turns
  std::vector<std::pair<QString, TDateTime>> systemAlarms;
  std::vector<int> painted;
  std::vector<int32_t> journals;
  std::deque<QString> callers;
  bool listening = false;
  bool throwInIndicator = false;
  int switches = 0, hangUps = 0;

  void ShowPendingCards() override { calls << "ShowPendingCards"; }
  void SoundStep() override { calls << "SoundStep"; }
  void QueueSystemAlarm(const QString& text, TDateTime time) override {
    systemAlarms.push_back({text, time});
  }
  void PaintCard(int i) override { painted.push_back(i); }
  void UpdateStatusBar() override { calls << "UpdateStatusBar"; }
  void OpenObjectLog(int32_t code) override { journals.push_back(code); }
  void IndicatorTick() override {
    calls << "IndicatorTick";
    if (throwInIndicator) throw std::runtime_error("port gone");
  }
  void MailStep() override { calls << "MailStep"; }
  void GsmPoll() override { calls << "GsmPoll"; }
  bool GsmListeningForDigits() const override { return listening; }
  void GsmSwitchToSecondListening() override { ++switches; }
  void GsmHangUp() override { ++hangUps; }
  void CheckPanelsPort() override { calls << "CheckPanelsPort"; }
  void CheckDirCallPort() override { calls << "CheckDirCallPort"; }
  bool TakeCallerNumber(QString* n) override {
    if (callers.empty()) return false;
    *n = callers.front();
    callers.pop_front();
    return true;
  }
  void RefreshMap() override { calls << "RefreshMap"; }
};

TDateTime Day() { return dt::encodeDate(2026, 3, 2); }

class SupervisionTest : public ::testing::Test, public TTestCoreState {
 protected:
  void SetUp() override {
    Settings() = TSettings{};
    Settings().MaxUpdate = 1000;  // days: the silence of all objects stays out of the way
    EventTypes.Reset();
    SetInternalEventTexts(EventTypes);
    UserState() = TUserState{kUserOperator, 3};
    Cards.clear();
    proc.Reset(clock.Now());
  }
  void TearDown() override {
    Cards.clear();
    UserState() = TUserState{};
    Settings() = TSettings{};
  }
  int AddCard(int32_t code, int status, TDateTime timeOut, TDateTime lastMsg) {
    TCard c;
    c.Id = code;
    c.Code = code;
    c.Name = QString("Объект %1").arg(code);
    c.Status = status;
    c.TimeOut = timeOut;
    c.LastMsgTime = lastMsg;
    Cards.push_back(c);
    CardsChanged();  // the array may have been refilled in the same storage
    return int(Cards.size()) - 1;
  }
  // Ticks every 500 ms until the clock reaches `until`.
  void TickUntil(TDateTime until) {
    while (clock.Now() < until - dt::kMillisecond) {
      clock.AdvanceMs(500);
      sup.Tick();
    }
  }
  std::vector<TDeviceMsg> Logged(int code) {
    std::vector<TDeviceMsg> v;
    for (const TDeviceMsg& m : proc.MemoryPorts().ObjectLog.Written)
      if (m.MsgCode == code) v.push_back(m);
    return v;
  }

  ScopedManualClock clock{Day() + dt::encodeTime(10, 0, 0)};
  TEventProcessor proc{ctx};
  Recorder rec;
  TSupervision sup{proc, ctx, TSupervisionPorts{&rec, &rec, &rec}};
};
}  // namespace

TEST_F(SupervisionTest, StepsRunInTheirOrder) {
  clock.AdvanceSeconds(5);
  sup.Tick();
  EXPECT_EQ(rec.calls.join(","),
            "IndicatorTick,MailStep,ShowPendingCards,CheckPanelsPort,CheckDirCallPort,"
            "UpdateStatusBar,GsmPoll,SoundStep,RefreshMap");
  rec.calls.clear();
  clock.AdvanceMs(500);
  sup.Tick();  // no blink step within the second
  EXPECT_EQ(rec.calls.join(","),
            "IndicatorTick,MailStep,ShowPendingCards,UpdateStatusBar,GsmPoll,SoundStep,RefreshMap");
}

TEST_F(SupervisionTest, NoConnectionAfterTimeOutWithReserveThenEveryPeriod) {
  // TimeOut 01:00, Reserve 5 %, last message 10:00:00: due after 11:03:00.
  AddCard(77, kStatusArmed, dt::kHour, clock.Now());
  clock.Set(Day() + dt::encodeTime(11, 2, 50));
  TickUntil(Day() + dt::encodeTime(11, 2, 59, 500));
  EXPECT_TRUE(Logged(256).empty());
  clock.Set(Day() + dt::encodeTime(11, 3, 0, 500));
  sup.Tick();
  auto reports = Logged(256);
  ASSERT_EQ(reports.size(), 1u);
  const TDateTime first = reports[0].MsgDate;
  EXPECT_EQ(first, Day() + dt::encodeTime(11, 3, 0, 500));
  EXPECT_EQ(reports[0].ObjCode, 77);
  EXPECT_EQ(reports[0].OperId, 0);
  EXPECT_EQ(Cards[0].LastMsgTime, first);  // set by the processor

  clock.Set(first + 63 * dt::kMinute - 10 * dt::kSecond);
  TickUntil(first + 63 * dt::kMinute - 250 * dt::kMillisecond);
  EXPECT_EQ(Logged(256).size(), 1u);
  clock.Set(first + 63 * dt::kMinute + 500 * dt::kMillisecond);
  sup.Tick();
  EXPECT_EQ(Logged(256).size(), 2u);
}

TEST_F(SupervisionTest, WhichCardsAreSupervised) {
  struct Case { int status; TDateTime timeOut; bool noConnectionCard; bool reported; };
  const Case cases[] = {
      {kStatusNotAccepted, dt::kHour, true, false}, {kStatusDisarmed, dt::kHour, true, true},
      {kStatusArmed, dt::kHour, true, true},        {kStatusAlarm, dt::kHour, true, false},
      {kStatusSmsOnly, dt::kHour, true, false},     {kStatusArmed, 0, true, false},
      {kStatusArmed, dt::kHour, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.status << " " << c.timeOut << " " << c.noConnectionCard);
    Cards.clear();
    proc.Reset(clock.Now());
    proc.MemoryPorts().ClearRecords();
    Settings().NoConnectionCard = c.noConnectionCard;
    AddCard(9, c.status, c.timeOut, clock.Now() - 2);  // silent for two days
    clock.AdvanceMs(500);
    sup.Tick();
    EXPECT_EQ(Logged(256).size(), c.reported ? 1u : 0u);
  }
}

TEST_F(SupervisionTest, MobileObjectReportedOnceUntilItSendsSomething) {
  const int i = AddCard(40, kStatusArmed, dt::kHour, clock.Now() - 2 * dt::kHour);
  Cards[i].Moved = 1;
  // The processor does not log a mobile object's events; the report shows in the list.
  auto reports = [&] {
    int n = 0;
    for (const TDeviceMsg& m : proc.MemoryPorts().Board.Memo) n += m.MsgCode == 256;
    return n;
  };
  sup.Tick();
  EXPECT_EQ(reports(), 1);
  clock.AdvanceSeconds(30 * 86400);  // a month later
  sup.Tick();
  EXPECT_EQ(reports(), 1);
}

TEST_F(SupervisionTest, FlashEndsAfterSixtySecondsEvenWithoutSupervision) {
  Settings().NoConnectionCard = false;
  const int i = AddCard(5, kStatusArmed, 0, clock.Now());
  Cards[i].Flash = 1;
  Cards[i].FlashLeft = 60000;
  for (int t = 0; t < 119; ++t) {
    clock.AdvanceMs(500);
    sup.Tick();
  }
  EXPECT_EQ(Cards[i].Flash, 1);
  rec.painted.clear();
  clock.AdvanceMs(500);
  sup.Tick();
  EXPECT_EQ(Cards[i].Flash, 0);
  EXPECT_NE(std::find(rec.painted.begin(), rec.painted.end(), i), rec.painted.end());
}

TEST_F(SupervisionTest, FaultyAndFlashingCardsRepaintedAtMostOncePerSecond) {
  AddCard(1, kStatusArmed, 0, clock.Now());
  AddCard(2, kStatusArmed, 0, clock.Now());
  AddCard(3, kStatusDisarmed, 0, clock.Now());
  Cards[0].Faults = kFaultBattery;
  Cards[2].Flash = 1;
  Cards[2].FlashLeft = 600000;
  std::vector<TDateTime> paintTimes;
  for (int t = 0; t < 12; ++t) {
    clock.AdvanceMs(510);  // a real timer is a little late
    rec.painted.clear();
    sup.Tick();
    if (!rec.painted.empty()) {
      EXPECT_EQ(rec.painted, (std::vector<int>{0, 2}));
      paintTimes.push_back(clock.Now());
    }
  }
  ASSERT_GE(paintTimes.size(), 5u);
  for (size_t k = 1; k < paintTimes.size(); ++k)
    EXPECT_GT(paintTimes[k] - paintTimes[k - 1], dt::kSecond);
}

TEST_F(SupervisionTest, SilenceOfAllObjectsLoggedAlwaysCardOnlyWithUser) {
  Settings().MaxUpdate = 10 * dt::kMinute;
  for (int kind : {kUserNobody, kUserOperator}) {
    SCOPED_TRACE(kind);
    UserState().UserKind = kind;
    proc.MemoryPorts().ClearRecords();
    rec.systemAlarms.clear();
    proc.LastAnyMsgTime = clock.Now();
    clock.AdvanceSeconds(599.5);
    sup.Tick();
    EXPECT_TRUE(proc.MemoryPorts().ObjectLog.ProgramEvents.empty());
    clock.AdvanceMs(1000);
    sup.Tick();
    ASSERT_EQ(proc.MemoryPorts().ObjectLog.ProgramEvents.size(), 1u);
    EXPECT_EQ(proc.MemoryPorts().ObjectLog.ProgramEvents[0].Code, 264);
    EXPECT_EQ(proc.LastAnyMsgTime, clock.Now());
    EXPECT_EQ(rec.systemAlarms.size(), kind == kUserNobody ? 0u : 1u);
  }
  EXPECT_EQ(rec.systemAlarms[0].first, "Нет сообщений с объектов");
}

TEST_F(SupervisionTest, SilentSystemTransmitterRaisesCardOnlyWithUserAndIsNeverLogged) {
  Settings().SysTimeout = 10 * dt::kMinute;
  Settings().SysObj = 0;
  clock.AdvanceSeconds(3600);
  sup.Tick();
  EXPECT_TRUE(rec.systemAlarms.empty());

  Settings().SysObj = 501;
  for (int kind : {kUserNobody, kUserChief}) {
    SCOPED_TRACE(kind);
    UserState().UserKind = kind;
    rec.systemAlarms.clear();
    proc.LastSysMsgTime = clock.Now();
    clock.AdvanceSeconds(601);
    sup.Tick();
    EXPECT_EQ(proc.LastSysMsgTime, clock.Now());
    EXPECT_EQ(rec.systemAlarms.size(), kind == kUserNobody ? 0u : 1u);
  }
  EXPECT_EQ(rec.systemAlarms[0].first, "Нет сообщений с системного передатчика");
  EXPECT_TRUE(proc.MemoryPorts().ObjectLog.ProgramEvents.empty());
}

TEST_F(SupervisionTest, DelayedAlarmFallsDueUnlessDisarmedMeanwhile) {
  Settings().Danger1DelayOn = true;
  EventTypes.Find(20)->MsgType = kMsgTypeDisarming;
  for (bool disarm : {false, true}) {
    SCOPED_TRACE(disarm);
    Cards.clear();
    proc.Reset(clock.Now());
    proc.MemoryPorts().ClearRecords();
    AddCard(12, kStatusArmed, 0, clock.Now());
    TDeviceMsg m;
    m.MsgDate = clock.Now();
    m.ObjCode = 12;
    m.MsgCode = 217;
    m.Direct = 1;
    proc.AcceptEvent(m);
    const TDateTime due = clock.Now() + 2 * dt::kMinute;
    if (disarm) {
      clock.AdvanceSeconds(30);
      m.MsgCode = 20;
      proc.AcceptEvent(m);
    }
    TickUntil(due - 250 * dt::kMillisecond);
    EXPECT_TRUE(Logged(97).empty());
    TickUntil(due + dt::kSecond);
    const auto fired = Logged(97);
    if (disarm) {
      EXPECT_TRUE(fired.empty());
    } else {
      ASSERT_EQ(fired.size(), 1u);
      EXPECT_EQ(fired[0].MsgDate, due);  // the record carries the due time
      EXPECT_EQ(fired[0].ObjCode, 12);
    }
  }
}

TEST_F(SupervisionTest, PanicCallRaisesEventOnEveryMatchingCard) {
  const int a = AddCard(21, kStatusArmed, 0, clock.Now());
  const int b = AddCard(22, kStatusDisarmed, 0, clock.Now());
  AddCard(23, kStatusArmed, 0, clock.Now());
  AddCard(24, kStatusArmed, 0, clock.Now());  // no number
  Cards[a].DirCallNmb = "89001112233";
  Cards[b].DirCallNmb = "89001112233";
  Cards[2].DirCallNmb = "+79001112233";
  rec.callers = {"89001112233", ""};
  clock.AdvanceMs(500);
  sup.Tick();
  const auto panics = Logged(25);
  ASSERT_EQ(panics.size(), 2u);  // the empty caller number matches nobody
  EXPECT_EQ(panics[0].ObjCode, 21);
  EXPECT_EQ(panics[1].ObjCode, 22);
  EXPECT_TRUE(rec.callers.empty());
}

TEST_F(SupervisionTest, PendingJournalOpensAfterHalfASecond) {
  PendingJournal().Click(321, true);
  clock.AdvanceMs(400);
  sup.Tick();
  EXPECT_TRUE(rec.journals.empty());
  clock.AdvanceMs(200);
  sup.Tick();
  sup.Tick();
  EXPECT_EQ(rec.journals, std::vector<int32_t>{321});
  EXPECT_EQ(PendingJournal().Code, 0);
}

TEST_F(SupervisionTest, ToneDigitCallTimesOut) {
  rec.listening = true;
  sup.LastToneDigitTime = clock.Now();
  clock.AdvanceSeconds(10);
  sup.Tick();
  EXPECT_EQ(rec.hangUps, 0);
  clock.AdvanceMs(500);
  sup.Tick();
  EXPECT_EQ(rec.switches, 1);
  EXPECT_EQ(rec.hangUps, 1);
  EXPECT_EQ(sup.LastToneDigitTime, clock.Now());
  rec.listening = false;
  clock.AdvanceSeconds(20);
  sup.Tick();
  EXPECT_EQ(rec.hangUps, 1);
}

TEST_F(SupervisionTest, TimerRunsAgainAfterAFailingStep) {
  TSupervisionTimer timer(sup);
  QStringList errors;
  timer.OnError = [&](const QString& e) { errors << e; };
  rec.throwInIndicator = true;
  timer.Start();
  timer.Timer1Timer();
  EXPECT_TRUE(timer.IsActive());
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith("Timer1Timer except 02.03.2026 10:00:00 port gone")) << errors[0].toStdString();
  timer.Stop();
}

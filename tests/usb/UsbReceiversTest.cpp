// The USB receivers' poll cycle against the devsim transport on a real local socket, with
// receivers simulated in-process, on the manual clock.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <stdexcept>

#include "comm/usb/SocketUsbTransport.h"
#include "comm/usb/UsbReceivers.h"
#include "platform/clock/Clock.h"
#include "tools/devsim/UsbEmulator.h"
#include "tests/support/QtTestApp.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Fault injection around the real transport: refuse an open, or throw from a write.
class FaultyTransport : public TSocketUsbTransport {
 public:
  int refuseOpenOf = -1;
  bool throwOnWrite = false;
  int Open(uint32_t index, THandle* h) override {
    if (int(index) == refuseOpenOf) return kUsbDeviceNotFound;
    return TSocketUsbTransport::Open(index, h);
  }
  int Write(THandle h, uint8_t byte) override {
    if (throwOnWrite) throw std::runtime_error("bus reset");
    return TSocketUsbTransport::Write(h, byte);
  }
};

class UsbReceiversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    path = home.filePath(QStringLiteral("usb-receivers.sock"));
    QString error;
    ASSERT_TRUE(transport.Listen(path, &error)) << error.toStdString();
    emu = std::make_unique<devsim::UsbEmulator>(path);
    TUsbReceivers::TPorts p;
    p.ShowReceiverLine = [this](const TDeviceMsg& m) { shown.push_back(m); };
    p.AcceptEvent = [this](const TDeviceMsg& m) { accepted.push_back(m); };
    p.UserLoggedIn = [this] { return loggedIn; };
    p.LogProgramEvent = [this](int32_t code, TDateTime t) { programEvents.push_back({code, t}); };
    p.QueueSystemAlarm = [this](const QString& text, TDateTime) { alarms << text; };
    p.EventName = [](int32_t code) { return QStringLiteral("event %1").arg(code); };
    p.Error = [this](const QString& t) { errors << t; };
    usb = std::make_unique<TUsbReceivers>(transport, usbRecN, p);
  }
  void TearDown() override {
    usb.reset();
    emu.reset();
  }
  void Attach(const QString& serial) { ASSERT_TRUE(emu->Attach(serial)); }
  void Feed(const QString& serial, int32_t obj, int32_t code, uint8_t retr = 0) {
    emu->Feed(serial, UsbFrameCodec().Encode(obj, code, retr));
  }

  ScopedManualClock clock{46000.5};
  QTemporaryDir home;
  QString path;
  FaultyTransport transport;
  std::unique_ptr<devsim::UsbEmulator> emu;
  int32_t usbRecN = 0;
  bool loggedIn = false;
  std::unique_ptr<TUsbReceivers> usb;
  std::vector<TDeviceMsg> shown, accepted;
  std::vector<std::pair<int32_t, TDateTime>> programEvents;
  QStringList alarms, errors;
};

TEST_F(UsbReceiversTest, FramesOfOneTickAreHandledNewestFirstAndDelivered) {
  Attach(QStringLiteral("A100"));
  usb->FormCreate();
  EXPECT_TRUE(usb->TimerActive());
  ASSERT_EQ(usb->ReceiverCount, 1u);
  EXPECT_EQ(usb->RecList, QStringList{QStringLiteral("A100")});
  Feed(QStringLiteral("A100"), 10000, 5);
  Feed(QStringLiteral("A100"), 20000, 6, TUsbFrameCodec::RetrByte(7));
  Feed(QStringLiteral("A100"), 30000, 7);  // out of range: logged only
  usb->Timer1Timer();
  EXPECT_TRUE(usb->TimerActive());
  ASSERT_EQ(accepted.size(), 2u);
  EXPECT_EQ(accepted[0].ObjCode, 20000);
  EXPECT_EQ(accepted[0].Direct, 0);
  EXPECT_EQ(accepted[0].RetrNo, 7);
  EXPECT_EQ(accepted[1].ObjCode, 10000);
  EXPECT_EQ(accepted[1].MsgCode, 5);
  EXPECT_EQ(accepted[1].Direct, 1);
  EXPECT_EQ(accepted[1].Channel, kChannelUsb);
  EXPECT_EQ(accepted[1].MsgDate, Now());
  EXPECT_EQ(shown.size(), 2u);
  const QStringList expected{
      QStringLiteral("A100: BCH: Ok!                       CRC Ok!  Прямой: Объект 30000  Событие 7"),
      QStringLiteral("*** Номер объекта 30000 вне диапазона 10000..29999"),
      QStringLiteral("A100: BCH: Ok!                       CRC Ok!  Рет.07: Объект 20000  Событие 6"),
      QStringLiteral("A100: BCH: Ok!                       CRC Ok!  Прямой: Объект 10000  Событие 5"),
  };
  EXPECT_EQ(usb->Log().Lines(), expected);
  EXPECT_TRUE(usb->FrameQueue.empty());
}

TEST_F(UsbReceiversTest, FailingReceiverIsDroppedAndTheOthersGoOn) {
  for (const char* s : {"R0", "R1", "R2"}) Attach(QString::fromLatin1(s));
  transport.refuseOpenOf = 2;  // cannot be opened: never listed
  usb->FormCreate();
  ASSERT_EQ(usb->ReceiverCount, 2u);
  EXPECT_EQ(usb->RecList, (QStringList{QStringLiteral("R0"), QStringLiteral("R1")}));
  ASSERT_FALSE(errors.isEmpty());
  Feed(QStringLiteral("R1"), 11111, 1);
  Feed(QStringLiteral("R0"), 12222, 2);
  emu->Detach(QStringLiteral("R0"));
  usb->Timer1Timer();
  EXPECT_EQ(usb->ReceiverCount, 1u);
  EXPECT_EQ(usb->ReceiverHandles.size(), 1u);
  EXPECT_EQ(usb->RecList, QStringList{QStringLiteral("R1")});
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0].ObjCode, 11111);
  EXPECT_TRUE(usb->Log().Lines().value(0).startsWith(QStringLiteral("R1: ")));
  EXPECT_TRUE(usb->TimerActive());
}

TEST_F(UsbReceiversTest, MissingReceiverRaisesOneAlarmWhileSomeoneIsLoggedInAndReopensEveryTenTicks) {
  usbRecN = 2;
  usb->ResetLowestReported();
  Attach(QStringLiteral("ONE"));
  usb->FormCreate();
  usb->Timer1Timer();
  EXPECT_EQ(usb->StatusText(), QStringLiteral("1 приемников из 2"));
  EXPECT_EQ(usb->StatusColor(), QColor(Qt::red));
  EXPECT_TRUE(programEvents.empty()) << "nobody logged in";
  loggedIn = true;
  for (int i = 0; i < 7; ++i) usb->Timer1Timer();
  ASSERT_EQ(programEvents.size(), 1u);
  EXPECT_EQ(programEvents[0].first, 274);
  EXPECT_EQ(programEvents[0].second, Now());
  EXPECT_EQ(alarms, QStringList{QStringLiteral("event 274")});
  EXPECT_EQ(usb->LowestReportedCount, 1);
  // Ticks 1..8 have run; the second receiver comes and is opened at the tenth tick.
  Attach(QStringLiteral("TWO"));
  usb->Timer1Timer();
  EXPECT_EQ(usb->ReceiverCount, 1u);
  usb->Timer1Timer();
  EXPECT_EQ(usb->ReceiverCount, 2u);
  usb->Timer1Timer();
  EXPECT_EQ(usb->StatusText(), QStringLiteral("2 приемников из 2"));
  EXPECT_EQ(usb->StatusColor(), QColor(Qt::black));
  // Lost again: no second alarm until the settings are loaded again.
  emu->Detach(QStringLiteral("TWO"));
  for (int i = 0; i < 3; ++i) usb->Timer1Timer();
  EXPECT_EQ(usb->ReceiverCount, 1u);
  EXPECT_EQ(programEvents.size(), 1u);
  emu->Detach(QStringLiteral("ONE"));
  usb->Timer1Timer();
  EXPECT_EQ(usb->ReceiverCount, 0u);
  EXPECT_EQ(programEvents.size(), 2u);
  EXPECT_EQ(usb->StatusText(), QStringLiteral("0 приемников из 2"));
}

TEST_F(UsbReceiversTest, ReceiverThatAlwaysHasAFrameCannotHoldTheMainThread) {
  Attach(QStringLiteral("LOUD"));
  usb->FormCreate();
  emu->SetFlood(QStringLiteral("LOUD"), true);
  usb->Timer1Timer();
  EXPECT_EQ(int(accepted.size()), TUsbReceivers::kMaxFramesPerPoll);
  EXPECT_EQ(emu->Requests(QStringLiteral("LOUD")), TUsbReceivers::kMaxFramesPerPoll);
  EXPECT_TRUE(usb->TimerActive());
}

TEST_F(UsbReceiversTest, TimerRunsAgainAfterAFailedTick) {
  Attach(QStringLiteral("X"));
  usb->FormCreate();
  transport.throwOnWrite = true;
  usb->Timer1Timer();
  EXPECT_TRUE(usb->TimerActive());
  ASSERT_FALSE(errors.isEmpty());
  EXPECT_TRUE(errors.back().contains(QStringLiteral("bus reset")));
}

TEST_F(UsbReceiversTest, NoReceiverAttachedStillPolls) {
  usb->FormCreate();
  EXPECT_TRUE(usb->TimerActive());
  EXPECT_EQ(usb->ReceiverCount, 0u);
  usb->Timer1Timer();
  EXPECT_EQ(usb->StatusText(), QStringLiteral("0 приемников из 0"));
  // "Открыть" picks up a receiver plugged in meanwhile.
  Attach(QStringLiteral("LATE"));
  usb->Reopen();
  EXPECT_EQ(usb->ReceiverCount, 1u);
  EXPECT_TRUE(usb->TimerActive());
}

TEST(ReceptionLog, KeepsTheNewestLinesWhenItGrowsPastItsBound) {
  TReceptionLog log;
  for (int i = 0; i < 1001; ++i) EXPECT_FALSE(log.Add(QString::number(i)));
  EXPECT_EQ(log.Lines().size(), 1001);
  EXPECT_TRUE(log.Add(QStringLiteral("new")));
  ASSERT_EQ(log.Lines().size(), 901);
  EXPECT_EQ(log.Lines().front(), QStringLiteral("101"));
  EXPECT_EQ(log.Lines().back(), QStringLiteral("new"));
}

}  // namespace

// The serial layer against real pty pairs.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/serial/PtyPair.h"
#include "platform/serial/SerialPort.h"

using namespace serial;

TEST(DevicePath, ConsoleNamesMapToDevices) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"com1", "/dev/ttyS0"},       {"COM12", "/dev/ttyS11"},     {"\\\\.\\COM3", "/dev/ttyS2"},
      {"lpt1", "/dev/lp0"},         {"LPT2:", "/dev/lp1"},        {"ttyUSB0", "/dev/ttyUSB0"},
      {"/dev/pts/5", "/dev/pts/5"}, {"/tmp/prn.txt", "/tmp/prn.txt"}, {"com0", "/dev/com0"},
  };
  for (const auto& c : cases) EXPECT_EQ(DevicePath(QString::fromUtf8(c.name)), c.path) << c.name;
}

class SerialPty : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty.Open()) << pty.ErrorString().toStdString(); }
  PtyPair pty;
};

TEST_F(SerialPty, OpensExclusivelyAndReopensAfterClose) {
  SerialPort a, b;
  ASSERT_TRUE(a.Open(pty.SlavePath()));
  EXPECT_TRUE(a.IsPty());
  EXPECT_FALSE(b.Open(pty.SlavePath()));
  EXPECT_EQ(b.LastError(), EBUSY);
  EXPECT_FALSE(b.ErrorString().isEmpty());
  a.Close();
  EXPECT_TRUE(b.Open(pty.SlavePath())) << b.ErrorString().toStdString();
}

TEST_F(SerialPty, MissingDeviceFailsWithTheSystemText) {
  SerialPort p;
  EXPECT_FALSE(p.Open(QStringLiteral("/dev/no-such-port")));
  EXPECT_EQ(p.LastError(), ENOENT);
  EXPECT_FALSE(p.ErrorString().isEmpty());
  EXPECT_FALSE(p.Open(QString()));
}

TEST_F(SerialPty, LineSettingsIncludingCustomSpeedAndModemLinesDoNotFailOnPty) {
  SerialPort p;
  ASSERT_TRUE(p.Open(pty.SlavePath()));
  for (LineSettings s : {LineSettings{333, 8, Parity::None, 2}, LineSettings{9600, 8, Parity::None, 1},
                         LineSettings{1200, 7, Parity::Even, 1}}) {
    ASSERT_TRUE(p.Configure(s)) << s.baud;
    LineSettings got;
    ASSERT_TRUE(p.CurrentLineSettings(&got));
    // A pty keeps speed and stop bits as set; it has no parity and always 8 data bits.
    EXPECT_EQ(got.baud, s.baud);
    EXPECT_EQ(got.stopBits, s.stopBits);
  }
  EXPECT_TRUE(p.Flush());
  p.SetDtr(false);  // a pty has no modem lines; the port stays usable
  p.SetRts(false);
  EXPECT_TRUE(p.IsOpen());
}

TEST_F(SerialPty, ReadsWritesAndTimesOut) {
  SerialPort p;
  ASSERT_TRUE(p.Open(pty.SlavePath()));
  ASSERT_TRUE(p.Configure({9600, 8, Parity::None, 1}));
  uint8_t buf[16];
  EXPECT_EQ(p.Read(buf, sizeof buf, 50).status, ReadStatus::Timeout);

  const uint8_t in[] = {0x35, 0x10, 0x00, 0xFF, 0x0D, 0x0A};  // raw: CR LF pass untouched
  ASSERT_TRUE(pty.Write(in, sizeof in));
  size_t got = 0;
  while (got < sizeof in) {
    auto r = p.Read(buf + got, sizeof buf - got, 1000);
    ASSERT_EQ(r.status, ReadStatus::Data);
    got += r.count;
  }
  EXPECT_EQ(0, memcmp(buf, in, sizeof in));

  const uint8_t out[] = {0xA5, 0x5A, 0x0A};
  EXPECT_EQ(p.Write(out, sizeof out, 500), 3);
  uint8_t back[8];
  EXPECT_EQ(pty.Read(back, sizeof back, 1000), 3);
  EXPECT_EQ(0, memcmp(back, out, 3));
}

TEST_F(SerialPty, StopWakesABlockedReaderPromptly) {
  SerialPort p;
  ASSERT_TRUE(p.Open(pty.SlavePath()));
  ReadStatus status = ReadStatus::Data;
  std::thread reader([&] {
    uint8_t b;
    status = p.Read(&b, 1, -1).status;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  p.RequestStop();
  reader.join();  // would hang without the wake-up
  EXPECT_EQ(status, ReadStatus::Stopped);
  EXPECT_TRUE(p.SleepUnlessStopped(10000));
  p.ClearStop();
  EXPECT_FALSE(p.SleepUnlessStopped(10));
}

TEST_F(SerialPty, HangUpOfTheDeviceSideIsAReadError) {
  SerialPort p;
  ASSERT_TRUE(p.Open(pty.SlavePath()));
  pty.Close();
  uint8_t b;
  const ReadResult r = p.Read(&b, 1, 1000);
  EXPECT_EQ(r.status, ReadStatus::Error);
  EXPECT_EQ(r.error, EIO);
  EXPECT_FALSE(ErrorText(r.error).isEmpty());
}

TEST_F(SerialPty, DeviceSideSeesWhenTheConsoleOpens) {
  EXPECT_FALSE(pty.PeerOpen());
  {
    SerialPort p;
    ASSERT_TRUE(p.Open(pty.SlavePath()));
    EXPECT_TRUE(pty.WaitPeerOpen(1000));
  }
  EXPECT_FALSE(pty.PeerOpen());
}

// A console killed with SIGKILL in the middle of a stream of events keeps in its object log the
// events it had shown: every record is committed as soon as the events waiting for the main
// thread are processed, not a second later.
#include <gtest/gtest.h>
#include <signal.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/outside/OutsideProtocol.h"
#include "tests/e2e/E2EKit.h"

using namespace e2e;

namespace {

// Each object gets each code once (a repeat of an object's event soon after is not shown).
constexpr int kEventCodes[] = {33, 34, 35, 36};

TEST(DurabilityE2E, KillNineLosesNoShownEventBeyondTheLastMoments) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString home = dir.path();
  ASSERT_TRUE(QFileInfo::exists(Program(QStringLiteral("sirtanpult")))) << "build sirtanpult first";
  Process seed(home);
  ASSERT_TRUE(seed.Start(Program(QStringLiteral("sirtan-demo-seed")), {"--home", home, "--port", "/dev/null-no-receiver"}));
  ASSERT_TRUE(seed.WaitExit(30000));
  ASSERT_EQ(seed.ExitCode(), 0) << seed.Stderr().toStdString();

  auto console = StartConsole(home);
  ASSERT_TRUE(console) << "the console did not start";
  const std::string socket = (home + u'/' + QString::fromLatin1(outside::kSocketName)).toStdString();

  // 100 events a second to the demo cards (air codes 1001..1050) for two seconds, then SIGKILL
  // right after the last one was taken.
  const auto period = std::chrono::milliseconds(10);
  auto next = std::chrono::steady_clock::now();
  int posted = 0;
  for (int i = 0; i < 200; ++i) {
    std::string error;
    ASSERT_TRUE(outside::PostToConsole(socket, {"WM_Modrin", uint32_t(1001 + i % 50), kEventCodes[i / 50]}, &error))
        << error;
    ++posted;
    next += period;
    std::this_thread::sleep_until(next);
  }
  console->Signal(SIGKILL);
  ASSERT_TRUE(console->WaitExit(10000));

  // Shown: the message-list lines the console had echoed (each one flushed when shown).
  const QStringList lines = QString::fromUtf8(console->Stdout()).split(u'\n');
  const int shown = int(lines.filter(QRegularExpression(QStringLiteral("Код 010\\d\\d"))).size());
  const std::vector<LogRow> rows = ReadObjectLog(home);
  const int stored = int(std::count_if(rows.begin(), rows.end(), [](const LogRow& r) {
    return r.HasObject && std::count(std::begin(kEventCodes), std::end(kEventCodes), r.MsgId) > 0;
  }));
  std::printf("posted %d, shown %d, stored %d\n", posted, shown, stored);
  ASSERT_GT(shown, posted / 2) << console->Stdout().toStdString();
  // The records of the last few events may be lost (those being processed at the kill), never
  // a second's worth (100 here).
  EXPECT_LE(shown - stored, 10);
  EXPECT_LE(stored, posted);
}

}  // namespace

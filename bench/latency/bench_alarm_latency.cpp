// Alarm latency inside the real console (in process, offscreen): devsim's receiver writes zone
// alarms of the demo cards into the receiver pty, one every 0.7 s, with an operator on duty; for
// each card the time from the frame's last byte being read to the alarm card window being shown.
// The operator's acknowledgement follows at once, so every alarm finds a free window.
// The first run shows cards as they are queued (the console as built); the second shows them only
// on the console's 500 ms tick, for comparison.
//   bench_alarm_latency [alarms]   (default 100; the comparison run takes a fifth of that)
#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/Console.h"
#include "app/ConsoleContext.h"
#include "core/alarms/AlarmCards.h"
#include "core/board/forms/MainForm.h"
#include "platform/clock/Clock.h"
#include "platform/paths/ProgramFolder.h"
#include "tests/support/ConsoleTestKit.h"

namespace {

QString program(const char* name) { return QStringLiteral(SIRTAN_BENCH_BIN_DIR "/") + QString::fromLatin1(name); }

void printFigures(const char* title, std::vector<double> ms, int expected) {
  if (ms.empty()) {
    std::printf("%s: no alarm card was shown\n", title);
    return;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%s: %zu of %d cards, min %.0f ms, median %.0f ms, max %.0f ms\n", title, ms.size(), expected,
              ms.front(), ms[ms.size() / 2], ms.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int prompt = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 100;
  const int onTick = std::max(1, prompt / 5);
  QTemporaryDir dir;
  const QString home = dir.path();

  // Two rounds over the 50 demo cards with a different zone each time (a repeat of the same
  // event would be dropped), then the comparison run's alarms.
  QStringList actions;
  for (int i = 0; i < prompt + onTick; ++i)
    actions << QStringLiteral("event %1 %2 level=35; wait 0.7").arg(1001 + i % 50).arg(97 + i / 50);
  QProcess devsim;
  devsim.start(program("devsim"), {"sirtan", "--do", actions.join("; "), "--exit"});
  QString port;
  if (!Pump([&] {
        devsim.waitForReadyRead(10);
        const QByteArray line = devsim.peek(4096);
        const int nl = line.indexOf('\n');
        if (nl < 0) return false;
        port = QString::fromUtf8(line.left(nl)).section(u' ', 1);
        return true;
      }, 10000)) {
    std::printf("devsim did not start\n");
    return 1;
  }
  QProcess seed;
  seed.start(program("sirtan-demo-seed"), {"--home", home, "--port", port});
  if (!seed.waitForFinished(60000) || seed.exitCode() != 0) {
    std::printf("sirtan-demo-seed failed: %s\n", seed.readAllStandardError().constData());
    return 1;
  }

  std::vector<double> promptMs, tickMs;
  {
    TConsole console(home);
    console.Dialogs.Error = [](const QString& t) { std::fprintf(stderr, "%s\n", t.toUtf8().constData()); };
    console.Dialogs.Information = console.Dialogs.Error;
    console.Dialogs.Confirm = [](const QString&) { return true; };
    console.Create();
    console.MainForm()->show();
    if (!Pump([&] { return console.Started(); }, 30000)) {
      std::printf("the console did not start\n");
      return 1;
    }
    // An operator on duty: alarms raise cards.
    console.Context().Core.User = TUserState{kUserOperator, 1};
    TAlarmCards* cards = console.AlarmCards();
    std::vector<double>* into = &promptMs;
    cards->Shown = [&](int window, TDateTime eventTime) {
      into->push_back((Now() - eventTime) / dt::kMillisecond);
      QTimer::singleShot(0, &console, [cards, window] { cards->Acknowledge(window); });
    };
    Pump([&] { return int(promptMs.size()) >= prompt; }, (prompt + 5) * 1000);
    // The comparison: cards only from the tick.
    cards->Queued = nullptr;
    into = &tickMs;
    Pump([&] { return int(tickMs.size()) >= onTick; }, (onTick + 5) * 1000);
    console.CloseWithoutAsking();
    Pump([] { return false; }, 500);
  }
  devsim.terminate();
  devsim.waitForFinished(3000);
  printFigures("alarm card after its frame (shown when queued)", promptMs, prompt);
  printFigures("for comparison, shown by the 500 ms tick only", tickMs, onTick);
  return 0;
}

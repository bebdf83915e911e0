// The thread host: workers stop within their bound, a held-up worker is cut off from its owner
// (it never reaches the owner again) and a task's result reaches its owner only while it lives.
#include <QCoreApplication>
#include <QObject>
#include <QElapsedTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

#include "platform/threads/ThreadHost.h"

namespace {

int argc_ = 1;
char arg0_[] = "thread_host_tests";
char* argv_[] = {arg0_, nullptr};

QCoreApplication& App() {
  if (!QCoreApplication::instance()) new QCoreApplication(argc_, argv_);
  return *QCoreApplication::instance();
}

void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) App().processEvents(QEventLoop::AllEvents, 5);
}

TEST(ThreadHost, AWorkerStopsWhenAskedAndItsSleepIsCutShort) {
  TThreadHost host;
  std::atomic<int> loops{0};
  TThread t = host.Start(QStringLiteral("loop"), [&](TWorker& w) {
    while (w.Sleep(std::chrono::seconds(60))) ++loops;
  });
  EXPECT_TRUE(t.Running());
  QElapsedTimer timer;
  timer.start();
  EXPECT_TRUE(t.Stop(std::chrono::seconds(5)));
  EXPECT_LT(timer.elapsed(), 5000);
  EXPECT_EQ(loops.load(), 0);
  EXPECT_EQ(host.Running(), 0);
}

TEST(ThreadHost, AWorkerHeldUpIsCutOffAndNeverReachesItsOwnerAgain) {
  std::vector<QString> said;
  std::mutex saidMutex;
  auto host = std::make_unique<TThreadHost>([&](const QString& s) {
    std::lock_guard<std::mutex> l(saidMutex);
    said.push_back(s);
  });
  std::atomic<bool> release{false};
  std::atomic<bool> reached{false};
  std::atomic<bool> tried{false};
  TThread t = host->Start(QStringLiteral("stuck"), [&](TWorker& w) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a call that ignores stops
    tried = true;
    if (w.WithOwner([&] { reached = true; })) return;
  });
  EXPECT_FALSE(t.Stop(std::chrono::milliseconds(50)));
  EXPECT_EQ(host->CutOff(), 1);
  release = true;
  while (!tried) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(reached.load());
  host.reset();  // joins the straggler that has ended meanwhile
  ASSERT_EQ(said.size(), 1u);
  EXPECT_TRUE(said[0].contains(QStringLiteral("stuck")));
}

TEST(ThreadHost, ATaskHandsItsResultToALiveOwnerOnly) {
  App();
  TThreadHost host;
  int got = 0;
  auto owner = std::make_unique<QObject>();
  TThread task = host.Run<int>(owner.get(), QStringLiteral("task"), [](TWorker&) { return 42; },
                               [&](int r) { got = r; });
  EXPECT_TRUE(task.Join(std::chrono::seconds(5)));
  Pump(50);
  EXPECT_EQ(got, 42);

  // The owner is gone before the result is delivered: nothing runs.
  got = 0;
  TThread late = host.Run<int>(owner.get(), QStringLiteral("late"), [](TWorker&) { return 7; },
                               [&](int r) { got = r; });
  EXPECT_TRUE(late.Join(std::chrono::seconds(5)));
  owner.reset();
  Pump(50);
  EXPECT_EQ(got, 0);
}

TEST(ThreadHost, DroppingTheHandleOfATaskDropsItsResult) {
  App();
  TThreadHost host;
  QObject owner;
  std::atomic<bool> go{false};
  bool got = false;
  {
    TThread task = host.Run<bool>(&owner, QStringLiteral("dropped"), [&](TWorker& w) {
      while (!go && !w.StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return true;
    }, [&](bool) { got = true; });
  }  // stopped here
  go = true;
  Pump(50);
  EXPECT_FALSE(got);
}

TEST(ThreadHost, WakeCallsTheWorkersOwnSignal) {
  TThreadHost host;
  std::mutex m;
  std::condition_variable cv;
  bool work = false;
  std::atomic<int> done{0};
  TThreadOptions options;
  options.Wake = [&] {
    std::lock_guard<std::mutex> lock(m);  // so the wake is not lost between its check and its wait
    cv.notify_all();
  };
  TThread t = host.Start(QStringLiteral("own signal"), [&](TWorker& w) {
    std::unique_lock<std::mutex> lock(m);
    while (!w.StopRequested()) {
      cv.wait(lock, [&] { return work || w.StopRequested(); });
      if (work) {
        work = false;
        ++done;
      }
    }
  }, options);
  {
    std::lock_guard<std::mutex> lock(m);
    work = true;
  }
  t.Wake();
  while (done.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(t.Stop(std::chrono::seconds(5)));
}

}  // namespace

// An exception escaping a slot, a timer or a queued call ends neither the event loop nor the
// program: it is reported (on the main thread) and the next events are delivered.
#include <gtest/gtest.h>

#include <QThread>
#include <QTimer>
#include <stdexcept>

#include "app/ConsoleApplication.h"

namespace {

TEST(ConsoleApplication, ExceptionsFromEventsAreReportedAndTheLoopGoesOn) {
  static int argc = 1;
  static char name[] = "console_application_tests";
  static char* argv[] = {name, nullptr};
  TConsoleApplication app(argc, argv);
  QStringList reports;
  Qt::HANDLE reportThread = nullptr;
  app.OnException = [&](const QString& source, const QString& text) {
    reports << source + " | " + text;
    reportThread = QThread::currentThreadId();
  };

  // On the main thread: a timer's functor and a queued call throw; the call after them runs.
  bool after = false;
  QTimer::singleShot(0, &app, [] { throw std::runtime_error("timer failed"); });
  QMetaObject::invokeMethod(&app, [] { throw 42; }, Qt::QueuedConnection);
  QMetaObject::invokeMethod(&app, [&] { after = true; }, Qt::QueuedConnection);
  // On a worker thread: the report still comes on the main thread.
  QThread worker;
  QObject onWorker;
  onWorker.moveToThread(&worker);
  worker.start();
  QMetaObject::invokeMethod(&onWorker, [] { throw std::logic_error("worker failed"); }, Qt::QueuedConnection);
  for (int i = 0; i < 200 && reports.size() < 3; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  worker.quit();
  worker.wait();

  ASSERT_EQ(reports.size(), 3) << reports.join("\n").toStdString();
  EXPECT_TRUE(after);
  const QString all = reports.join("\n");
  EXPECT_TRUE(all.contains("timer failed"));
  EXPECT_TRUE(all.contains("unknown exception"));
  EXPECT_TRUE(all.contains("worker failed"));
  EXPECT_EQ(reportThread, QThread::currentThreadId());
}

}  // namespace

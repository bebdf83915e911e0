#pragma once
// For test programs that drive Qt objects without windows: one QCoreApplication for the whole
// program (made before the first test), and a wait that keeps the event loop turning.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace testsupport {

inline int g_qtArgc = 1;
inline char g_qtArg0[] = "tests";
inline char* g_qtArgv[] = {g_qtArg0, nullptr};

class QtCoreEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!QCoreApplication::instance()) new QCoreApplication(g_qtArgc, g_qtArgv);
  }
};
[[maybe_unused]] inline auto* const g_qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtCoreEnvironment);

// Polls done() while processing events (real I/O, posted messages) until it holds or ms passed.
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace testsupport

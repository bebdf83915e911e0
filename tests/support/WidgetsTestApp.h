#pragma once
// For test programs that drive real windows (offscreen): one QApplication for the program.
#include <QApplication>

namespace testsupport {

inline void EnsureWidgetsApp() {
  static int argc = 1;
  static char name[] = "tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

}  // namespace testsupport

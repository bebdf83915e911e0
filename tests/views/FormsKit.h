#pragma once
// Window tests: one QApplication for the test program, pictures saved beside the build's
// programs, and the data fixture's real database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace views_test {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "views_form_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app_ = new QApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

 private:
  QApplication* app_ = nullptr;
};

inline QString PicturePath(const QString& name) {
  const QString dir = QDir(QStringLiteral(SIRTAN_TEST_BIN_DIR "/../pictures")).absolutePath();
  QDir().mkpath(dir);
  return dir + u'/' + name;
}

inline bool SavePicture(QWidget& w, const QString& name) { return w.grab().save(PicturePath(name)); }

}  // namespace views_test

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/instance/SingleInstance.h"

TEST(SingleInstance, OneConsolePerProgramFolder) {
  QTemporaryDir a, b;
  auto first = std::make_unique<SingleInstance>(a.path());
  ASSERT_TRUE(first->Acquire()) << first->ErrorText().toStdString();
  EXPECT_TRUE(first->Acquire());  // holding it already

  SingleInstance second(a.path());
  EXPECT_FALSE(second.Acquire());
  EXPECT_TRUE(second.OtherRunning());

  SingleInstance elsewhere(b.path());  // another program folder is another console
  EXPECT_TRUE(elsewhere.Acquire());

  first.reset();  // the first console ends
  EXPECT_TRUE(second.Acquire());
  EXPECT_TRUE(QFile::exists(a.filePath("sirtanpult.lock")));
}

TEST(SingleInstance, MissingFolderIsAnErrorNotAnotherConsole) {
  SingleInstance s("/nonexistent/folder");
  EXPECT_FALSE(s.Acquire());
  EXPECT_FALSE(s.OtherRunning());
  EXPECT_FALSE(s.ErrorText().isEmpty());
}

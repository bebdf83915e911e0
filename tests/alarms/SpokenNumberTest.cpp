#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <set>

#include "core/alarms/SpokenNumber.h"
#include "tests/alarms/AlarmTestKit.h"

TEST(SpokenNumber, TableOfCodes) {
  const struct {
    int n;
    const char* files;
  } cases[] = {
      {1234, "12 30 4"}, {2005, "20 0 5"}, {7, "7"},          {100, "10 0"},
      {13, "13"},        {10, "10"},       {20, "20"},        {21, "20 1"},
      {345, "30 4 5"},   {1000, "10 0 0"}, {1005, "10 0 5"},  {12345, "12 300 40 5"},
      {65535, "60 5 500 30 5"},           {110, "11 0"},      {0, ""},
      {-5, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    QStringList expected;
    for (const QString& f : QString::fromLatin1(c.files).split(QLatin1Char(' '), Qt::SkipEmptyParts))
      expected << QStringLiteral("sounds/") + f + QStringLiteral(".wav");
    EXPECT_EQ(SpokenNumberFiles(c.n), expected);
  }
}

// Every air code (16 bits) is spoken with files the build makes.
TEST(SpokenNumber, EveryAirCodeUsesMadeFiles) {
  const QString dir = BinDir();
  std::set<QString> used;
  for (int n = 1; n <= 65535; ++n)
    for (const QString& f : SpokenNumberFiles(n)) used.insert(f);
  for (const QString& f : used) EXPECT_TRUE(QFileInfo::exists(dir + QLatin1Char('/') + f)) << f.toStdString();
}

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include "platform/clock/Clock.h"
#include "platform/diaglog/DiagnosticLog.h"

namespace {

QStringList fileLines(const QString& name) {
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

Q_LOGGING_CATEGORY(lcTest, "sirtan.test")

}  // namespace

TEST(DiagnosticLog, LinesCarryTimeAndSourceAndReachTheFileThroughQt) {
  QTemporaryDir dir;
  ScopedManualClock clock(dt::encodeDate(2024, 3, 5) + dt::encodeTime(7, 8, 9) + 25 * dt::kMillisecond);
  const QString folder = dir.filePath("log");
  {
    TDiagnosticLog log(folder, TDiagnosticLog::kDefaultMaxBytes, 3, false);
    log.Install();
    qCInfo(lcTest).noquote() << "WriteObjectLog except 7:08:09 lost";
    qWarning("plain warning");
    log.Write("data", "direct");
  }
  qCInfo(lcTest) << "after the log is gone";  // goes to Qt's own handler again
  const QStringList lines = fileLines(QDir(folder).filePath("sirtan.log"));
  ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[0], "05.03.2024 07:08:09.025 [sirtan.test] WriteObjectLog except 7:08:09 lost");
  EXPECT_EQ(lines[1], "05.03.2024 07:08:09.025 [warning] plain warning");
  EXPECT_EQ(lines[2], "05.03.2024 07:08:09.025 [data] direct");
}

TEST(DiagnosticLog, FileStaysBelowItsLimitByRotation) {
  QTemporaryDir dir;
  constexpr qint64 kLimit = 4096;
  TDiagnosticLog log(dir.path(), kLimit, 2, false);
  for (int i = 0; i < 1000; ++i) log.Write("t", QStringLiteral("line %1 ").arg(i) + QString(40, u'x'));
  const QDir d(dir.path());
  EXPECT_EQ(d.entryList(QDir::Files), QStringList({"sirtan.log", "sirtan.log.1", "sirtan.log.2"}));
  for (const QString& f : d.entryList(QDir::Files)) EXPECT_LE(QFileInfo(d.filePath(f)).size(), kLimit) << f.toStdString();
  EXPECT_TRUE(fileLines(d.filePath("sirtan.log")).last().contains("line 999 "));
  EXPECT_TRUE(log.FileOk());
}

TEST(DiagnosticLog, PasswordsAndOperatorCodesAreMasked) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"attach password=masterkey user=SYSDBA", "attach password=*** user=SYSDBA"},
      {"Password: \"two words\" end", "Password: *** end"},
      {"MainPsw='abc' stored", "MainPsw=*** stored"},
      {"Пароль: 1234", "Пароль: ***"},
      {"login oper code=5521 refused", "login oper code=*** refused"},
      {"ChangeMainPassword except 12:00:00 lock conflict", "ChangeMainPassword except 12:00:00 lock conflict"},
      {"SQL error code = -204", "SQL error code = -204"},
  };
  for (const Case& c : cases) EXPECT_EQ(TDiagnosticLog::Redact(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(DiagnosticLog, AFolderThatCannotBeWrittenIsReportedNotFatal) {
  QTemporaryDir dir;
  QFile blocker(dir.filePath("log"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
  blocker.close();
  TDiagnosticLog log(dir.filePath("log"), TDiagnosticLog::kDefaultMaxBytes, 3, false);
  log.Write("t", "text");
  EXPECT_FALSE(log.FileOk());
}

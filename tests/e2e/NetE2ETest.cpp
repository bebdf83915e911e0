// End to end: two real consoles, each in a program folder of its own, on one database of a
// Firebird server of the test's own, linked by the console network over loopback TCP.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>

#include "data/fb/Fb.h"
#include "tests/e2e/E2EKit.h"
#include "tests/support/FbServer.h"

using namespace e2e;

namespace {

const QString kPassword = QStringLiteral("Secret7");
const QString kNameA = QStringLiteral("Пульт-1"), kNameB = QStringLiteral("Пульт-2");

// Two free loopback ports, held together so they differ, then released.
std::pair<quint16, quint16> FreePorts() {
  QTcpServer a, b;
  a.listen(QHostAddress::LocalHost, 0);
  b.listen(QHostAddress::LocalHost, 0);
  return {a.serverPort(), b.serverPort()};
}

// Lines of a console's network archive that show the receiver line of object `code`.
QStringList ReceivedLines(const QString& home, int code) {
  QStringList out;
  const QString key = QStringLiteral(" Код %1 / ").arg(code, 5, 10, QLatin1Char('0'));
  for (const QString& l : ArchiveLines(home, QStringLiteral("Сеть")))
    if (l.contains(key)) out << l;
  return out;
}

class NetE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFileInfo::exists(Program(QStringLiteral("sirtanpult")))) << "build sirtanpult first";
    if (!server.Start())
      GTEST_SKIP() << "no Firebird server could be started here (firebird3.0-server): "
                   << server.Error().toStdString();
    ASSERT_TRUE(dirA.isValid() && dirB.isValid());
    homeA = dirA.path();
    homeB = dirB.path();
    // Console A's folder is seeded; its database moves to the server, its other files are
    // copied to console B's folder.
    Process seed(homeA);
    ASSERT_TRUE(seed.Start(Program(QStringLiteral("sirtan-demo-seed")), {"--home", homeA, "--port", "ttyNoReceiver"}));
    ASSERT_TRUE(seed.WaitExit(30000));
    ASSERT_EQ(seed.ExitCode(), 0) << seed.Stderr().toStdString();
    const QString file = server.Folder() + QStringLiteral("/shared.gdb");
    ASSERT_TRUE(QFile::rename(homeA + QStringLiteral("/sirtan.gdb"), file));
    for (const QString& f : QDir(homeA).entryList(QDir::Files))
      ASSERT_TRUE(QFile::copy(homeA + u'/' + f, homeB + u'/' + f)) << f.toStdString();
    database = server.DatabaseName(file);

    std::tie(portA, portB) = FreePorts();
    Sql({"delete from ParamValues where ParamId in (45, 46, 47, 48, 49, 52)",
         // Listening on, the shared address and port (each console names its own), 5 s
         // between attempts, a server password, no autotest.
         "insert into ParamValues (ParamId, ParamValue) values (45, '1')",
         "insert into ParamValues (ParamId, ParamValue) values (46, '127.0.0.1')",
         "insert into ParamValues (ParamId, ParamValue) values (47, '1')",
         "insert into ParamValues (ParamId, ParamValue) values (48, '5')",
         "insert into ParamValues (ParamId, ParamValue) values (49, '" + kPassword + "')",
         "insert into ParamValues (ParamId, ParamValue) values (52, '0')",
         "delete from NetList",
         QStringLiteral("insert into NetList (NetName, NetAddress, NetPort, NetOnOff, NetPassword) "
                        "values ('%1', '127.0.0.1', %2, 1, '%3')").arg(kNameA).arg(portA).arg(kPassword),
         QStringLiteral("insert into NetList (NetName, NetAddress, NetPort, NetOnOff, NetPassword) "
                        "values ('%1', '127.0.0.1', %2, 1, '%3')").arg(kNameB).arg(portB).arg(kPassword),
         // Both consoles are named in the cards: each must skip itself, and what B receives
         // from A must not come back to A.
         QStringLiteral("update Objects set ObjectNum = Code, RemoteRecs = '%1,%2' where Code between 1001 and 1004")
             .arg(kNameA, kNameB)});
    Ini(homeA, portA);
    Ini(homeB, portB);
  }

  void Sql(const QStringList& statements) {
    fb::Database db;
    db.SetName(database);
    db.SetCredentials(QStringLiteral("SYSDBA"), QStringLiteral("brookvane"));
    db.Open();
    {
      fb::Transaction tx(db, fb::TxMode::ReadCommitted);
      for (const QString& s : statements) fb::Query(tx, s).Execute();
      tx.Commit();
    }
    db.Close();
  }
  // OBJECTLOG rows of (object, code) on the server; object 0: rows of the code alone.
  int LogCount(int object, int code) {
    fb::Database db;
    db.SetName(database);
    db.SetCredentials(QStringLiteral("SYSDBA"), QStringLiteral("brookvane"));
    db.Open();
    int n = 0;
    {
      fb::Transaction tx(db, fb::TxMode::ReadCommitted);
      fb::Query q(tx, QStringLiteral("select count(*) from ObjectLog where (Object_Id = :O or :Any = 1) and Msg_Id = :M"));
      q.SetInt(QStringLiteral("O"), object).SetInt(QStringLiteral("Any"), object == 0 ? 1 : 0).SetInt(QStringLiteral("M"), code);
      q.Open();
      n = q.Field(0).AsInt();
      q.Close();
      tx.Commit();
    }
    db.Close();
    return n;
  }
  void Ini(const QString& home, quint16 port) {
    QFile f(home + QStringLiteral("/sirtan.ini"));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(QStringLiteral("\r\n[Database]\r\nDatabaseName=%1\r\n[Network]\r\nServerName=127.0.0.1\r\nServerPort=%2\r\n")
                .arg(database)
                .arg(port)
                .toLatin1());
  }
  bool Listening(const QString& home, quint16 port) {
    return WaitFor([&] {
      return ArchiveLines(home, QStringLiteral("Сеть"))
          .join(u'\n')
          .contains(QStringLiteral(" Сервер 127.0.0.1 порт %1 подключен").arg(port));
    }, 20000);
  }
  int Post(const QString& home, int object, int code) {
    Process post(home);
    if (!post.Start(Program(QStringLiteral("sirtan-post")),
                    {"--home", home, "WM_Modrin", QString::number(object), QString::number(code)}))
      return -1;
    post.WaitExit(10000);
    return post.ExitCode();
  }

  TFbServer server;
  QTemporaryDir dirA, dirB;
  QString homeA, homeB, database;
  quint16 portA = 0, portB = 0;
};

TEST_F(NetE2E, TwoConsolesOnOneServerDatabaseExchangeEventsAndCatchUpAfterADownTime) {
  auto a = StartConsole(homeA);
  ASSERT_TRUE(a) << "console A did not start";
  auto b = StartConsole(homeB);
  ASSERT_TRUE(b) << "console B did not start";
  ASSERT_TRUE(Listening(homeA, portA)) << a->Stderr().toStdString();
  ASSERT_TRUE(Listening(homeB, portB)) << b->Stderr().toStdString();

  // An event received by A goes to B over TCP and is a network event there.
  ASSERT_EQ(Post(homeA, 1001, 5), 0);
  ASSERT_TRUE(WaitFor([&] { return !ReceivedLines(homeB, 1001).isEmpty(); }, 20000))
      << "B did not receive the event";
  EXPECT_TRUE(ReceivedLines(homeB, 1001).first().endsWith(QStringLiteral(" Сеть")));

  // B is down: A keeps the lines and sends them, in order, once B is back.
  ASSERT_TRUE(StopConsole(*b)) << b->Stderr().toStdString();
  for (int object : {1002, 1003, 1004}) ASSERT_EQ(Post(homeA, object, 5), 0);
  ASSERT_TRUE(WaitFor([&] {
    return ArchiveLines(homeA, QStringLiteral("Сеть")).join(u'\n').contains(QStringLiteral("Нет связи с ПЦН ") + kNameB);
  }, 20000)) << "A did not notice that B is down";
  // A's rows are committed before B comes back, so B's start reads them from the shared log.
  ASSERT_TRUE(WaitFor([&] { return LogCount(1004, 5) == 1; }, 20000));
  b = StartConsole(homeB);
  ASSERT_TRUE(b) << "console B did not start again";
  ASSERT_TRUE(WaitFor([&] { return !ReceivedLines(homeB, 1004).isEmpty(); }, 30000))
      << "the waiting lines did not reach B";

  // Both close cleanly at the same time.
  a->Signal(SIGTERM);
  b->Signal(SIGTERM);
  ASSERT_TRUE(a->WaitExit(20000) && !a->Crashed() && a->ExitCode() == 0) << a->Stderr().toStdString();
  ASSERT_TRUE(b->WaitExit(20000) && !b->Crashed() && b->ExitCode() == 0) << b->Stderr().toStdString();

  // Received by B once each, in the order A got them.
  QStringList order;
  for (const QString& l : ArchiveLines(homeB, QStringLiteral("Сеть")))
    for (int object : {1001, 1002, 1003, 1004})
      if (l.contains(QStringLiteral(" Код %1 / ").arg(object, 5, 10, QLatin1Char('0')))) order << QString::number(object);
  EXPECT_EQ(order, QStringList({"1001", "1002", "1003", "1004"}));
  // In the shared object log once from A and once from B; nothing came back to A.
  EXPECT_EQ(LogCount(1001, 5), 2);
  // B started after A had logged these and restored them from the shared log, so the late
  // copies are repeats of events it knows: each is in the log once.
  for (int object : {1002, 1003, 1004}) EXPECT_EQ(LogCount(object, 5), 1) << object;
  // The loss of the link was logged once (internal event 273).
  EXPECT_EQ(LogCount(0, 273), 1);
}

}  // namespace

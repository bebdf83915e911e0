// The console network against devsim's peer consoles, each a process of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>

#include "comm/net/NetConsoles.h"
#include "platform/clock/Clock.h"

using namespace net;

namespace {

QString devsim() { return QStringLiteral(SIRTAN_TEST_BIN_DIR "/devsim"); }

template <class Pred>
bool pumpUntil(Pred pred, int ms = 15000) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class NetPeerSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "net_tests";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);
    }
    settings.ServerName = "127.0.0.1";
    settings.ServerPort = "0";
    settings.Password_Srv = "Secret7";
    TNetPorts p;
    p.Archive = [this](const QString& t, int) { archived << t; };
    p.Deliver = [this](const TDeviceMsg& m) { delivered.push_back(m); };
    p.OwnAddresses = [] { return QList<QHostAddress>{QHostAddress("127.0.0.1")}; };
    netw = std::make_unique<TNetConsoles>(settings, cards, p);
  }
  void TearDown() override { netw.reset(); }  // it archives its closing
  TSettings settings;
  TCards cards;
  std::unique_ptr<TNetConsoles> netw;
  QStringList archived;
  TDeviceMsgs delivered;
};

TEST_F(NetPeerSimTest, PeerConsoleLinesWithAndWithoutTheRightPassword) {
  ASSERT_EQ(netw->StartServer(), "");
  QProcess peer;
  peer.start(devsim(), {"netpeer", "--port", QString::number(netw->ServerPort()), "--password", "Secret7",
                        "--event", "12001:5", "--line", "12002,6,11.12.2026 9:05:00,wrong", "--line",
                        "1500,25,30,2,0,x", "--line", "5,00042,3,0,4,-,11/12/2026,9:05:00",
                        "--line", "12003,7,Secret7"});
  ASSERT_TRUE(pumpUntil([&] { return peer.state() == QProcess::NotRunning; }));
  const QString out = QString::fromUtf8(peer.readAllStandardOutput());
  EXPECT_EQ(peer.exitCode(), 0) << out.toStdString();
  // Every 5- and 8-field line came back, the others did not.
  EXPECT_TRUE(out.contains("echo 12002,6,11.12.2026 9:05:00,wrong"));
  EXPECT_TRUE(out.contains("echo 5,00042,3,0,4,-,11/12/2026,9:05:00"));
  EXPECT_FALSE(out.contains("echo 1500"));
  EXPECT_FALSE(out.contains("echo 12003"));
  EXPECT_TRUE(out.contains("unechoed 0"));

  netw->ProcessIncoming();
  std::vector<int32_t> objects;
  for (const TDeviceMsg& m : delivered) objects.push_back(m.ObjCode);
  // 12001 and 12003 carry the password; 20042 is an 8-field line (no password) from a peer
  // not allowed without one, so it is refused like the 6-field line.
  EXPECT_EQ(objects, (std::vector<int32_t>{12001, 12003})) << archived.join("\n").toStdString();
  EXPECT_EQ(archived.filter("Неверный пароль").size(), 1);
  EXPECT_EQ(archived.filter("Строка без пароля").size(), 2);
}

TEST_F(NetPeerSimTest, SilentListeningPeerKeepsLinesWaitingAnEchoingOneClearsThem) {
  quint16 port;
  {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    port = probe.serverPort();
  }
  for (bool silent : {true, false}) {
    SCOPED_TRACE(silent);
    QStringList args{"netlisten", "--port", QString::number(port)};
    if (silent) args << "--silent";
    QProcess peer;
    peer.start(devsim(), args);
    ASSERT_TRUE(pumpUntil([&] { return peer.canReadLine(); }));
    EXPECT_TRUE(peer.readLine().startsWith("listening"));
    netw->SetPeers({{"Юг", "127.0.0.1", QString::number(port), "pw123", true}});
    for (int code : {5, 6, 7}) netw->SendNetLine(1500, code, QString(), "Юг");
    QString got;
    ASSERT_TRUE(pumpUntil([&] {
      got += QString::fromUtf8(peer.readAllStandardOutput());
      return got.count("line ") == 3;
    }));
    const TNetRow& row = *netw->Rows()[0];
    if (!silent) {
      ASSERT_TRUE(pumpUntil([&] { return row.PendingLines.size() == 1; }));
    }
    EXPECT_EQ(row.PendingLines.size(), silent ? 4 : 1);
    peer.terminate();
    ASSERT_TRUE(peer.waitForFinished(5000));
  }
}

}  // namespace

// The console network inside the running console, offscreen and in process: the receiving
// consoles and the listening side from the database and this console's own "sirtan.ini", the
// menu item, the main window's indicators, the dialog's OK and Cancel, the closing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTcpServer>
#include <QTemporaryDir>

#include "app/Console.h"
#include "app/ConsoleContext.h"
#include "app/NetWiring.h"
#include "core/board/forms/MainForm.h"
#include "data/fb/Fb.h"
#include "data/settings/IniFile.h"
#include "platform/paths/ProgramFolder.h"
#include "tests/support/ConsoleTestKit.h"
#include "platform/threads/ThreadHost.h"

namespace {


quint16 FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// A database made as the console makes it, with the statements run on it.
void PrepareDatabase(const QString& home, const QStringList& statements) {
  TSettings settings;
  TThreadHost threads;
  TMainDM dm(settings, home, threads);
  dm.SetDatabaseNames();
  ASSERT_TRUE(dm.EnsureDatabaseFile());
  dm.InternalDatabase.Open();
  {
    fb::Transaction tx(dm.InternalDatabase, fb::TxMode::ReadCommitted);
    for (const QString& s : statements) fb::Query(tx, s).Execute();
    tx.Commit();
  }
  dm.Disconnect();
}

QStringList Column(const QString& home, const QString& sql) {
  QStringList out;
  fb::Database db;
  db.SetName(FolderPath(home, QStringLiteral("sirtan.gdb")));
  db.SetCredentials(QStringLiteral("SYSDBA"), QStringLiteral("brookvane"));
  db.Open();
  {
    fb::Transaction tx(db, fb::TxMode::ReadCommitted);
    fb::Query q(tx, sql);
    for (q.Open(); !q.Eof(); q.Next()) out << q.Field(0).AsString();
    q.Close();
    tx.Commit();
  }
  db.Close();
  return out;
}

TEST(NetWiring, PeersListeningSideIndicatorsAndTheDialogInTheRunningConsole) {
  int argc = 1;
  char arg0[] = "net_wiring_tests";
  char* argv[] = {arg0, nullptr};
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QTemporaryDir dir;
  const QString home = dir.path();
  const quint16 own = FreePort();
  // The shared listening side is an address of another machine; this console names its own.
  PrepareDatabase(home, {"delete from ParamValues where ParamId in (45, 46, 47)",
                   "insert into ParamValues (ParamId, ParamValue) values (45, '1')",
                   "insert into ParamValues (ParamId, ParamValue) values (46, '10.9.9.9')",
                   "insert into ParamValues (ParamId, ParamValue) values (47, '10047')",
                   "insert into NetList (NetName, NetAddress, NetPort, NetOnOff, NetPassword) "
                   "values ('Пульт-2', '127.0.0.1', 9, 1, 'Secret7')"});
  {
    QFile ini(FolderPath(home, QStringLiteral("sirtan.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[Network]\r\nServerName=127.0.0.1\r\nServerPort=%1\r\n").arg(own).toLatin1());
  }
  {
    TConsole console(home);
    QStringList boxes;
    console.Dialogs.Error = [&](const QString& t) { boxes << t; };
    console.Dialogs.Information = console.Dialogs.Error;
    console.Dialogs.ShowError = [](const QString&, std::function<void()> closed) { closed(); };
    console.Create();
    console.MainForm()->show();
    ASSERT_TRUE(Pump([&] { return console.Started(); }, 20000)) << boxes.join('\n').toStdString();
    TConsoleContext& c = console.Context();
    ASSERT_TRUE(c.Net);
    ASSERT_EQ(c.Net->Rows().size(), 1u);
    EXPECT_EQ(c.Net->Rows()[0]->Name, "Пульт-2");
    EXPECT_EQ(c.Net->Rows()[0]->PendingLines.value(0), "Secret7");
    ASSERT_TRUE(c.Net->ServerActive());
    EXPECT_EQ(c.Net->ServerPort(), own);
    QAction* menu = console.MainForm()->Action(QStringLiteral("Network"));
    ASSERT_TRUE(menu);
    // The network settings are the chief's (or an operator's with the parameters' right).
    EXPECT_FALSE(menu->isEnabled());
    AnswerPassword(QStringLiteral("qxj"));
    console.MainForm()->Action(QStringLiteral("ItemChiefConnect"))->trigger();
    ASSERT_TRUE(console.Context().Core.User.IsChief());
    EXPECT_TRUE(menu->isEnabled());

    auto label = [&](const QString& name) { return console.MainForm()->findChild<QLabel*>(name); };
    ASSERT_TRUE(Pump([&] { return label("NetRec")->property("state").toString() == "green"; }, 5000));
    EXPECT_EQ(label("NetRec")->toolTip(), "127.0.0.1");
    EXPECT_FALSE(label("NetRec")->isHidden());
    EXPECT_EQ(label("Net0")->property("state").toString(), "red");  // not connected (yet)
    EXPECT_EQ(label("Net0")->toolTip(), "Пульт-2");
    EXPECT_TRUE(label("Net1")->isHidden());

    // OK: the table and the settings stored; this console's own port goes to its ini file,
    // the database keeps the shared one.
    ASSERT_EQ(c.Net->AddPeer({"Пульт-3", "127.0.0.3", "10047", "", true}), "");
    c.Core.Settings.ServerPort = QString::number(own + 1);
    console.NetWiring()->NetSettingsClosed(true);
    EXPECT_EQ(Column(home, "select NetName from NetList order by NetName"), QStringList({"Пульт-2", "Пульт-3"}));
    EXPECT_EQ(Column(home, "select ParamValue from ParamValues where ParamId = 47"), QStringList{"10047"});
    EXPECT_EQ(TIniFile(FolderPath(home, QStringLiteral("sirtan.ini"))).ReadString("Network", "ServerPort", ""),
              QString::number(own + 1));
    EXPECT_EQ(label("Net1")->toolTip(), "Пульт-3");
    EXPECT_FALSE(label("Net1")->isHidden());

    // Cancel: the table as stored.
    c.Net->DeletePeer(0);
    c.Net->DeletePeer(0);
    console.NetWiring()->NetSettingsClosed(false);
    EXPECT_EQ(c.Net->PeerNames(), QStringList({"Пульт-2", "Пульт-3"}));

    console.CloseWithoutAsking();
    EXPECT_FALSE(c.Net->ServerActive());
    EXPECT_TRUE(c.Net->Rows().empty());
  }
}

}  // namespace

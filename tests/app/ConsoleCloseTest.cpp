// Closing the console from its window, offscreen and in process: the confirmation, the
// password dialog (chief password, cancel), and what the object log holds afterwards.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "app/Console.h"
#include "core/board/forms/MainForm.h"
#include "data/fb/Fb.h"
#include "data/operators/forms/PasswordDialog.h"
#include "platform/paths/ProgramFolder.h"
#include "tests/support/ConsoleTestKit.h"

namespace {



struct EndRow {
  int MsgId, OperId;
};

std::vector<EndRow> LogRows(const QString& home) {
  std::vector<EndRow> rows;
  fb::Database db;
  db.SetName(home + QStringLiteral("/sirtan.gdb"));
  db.SetCredentials(QStringLiteral("SYSDBA"), QStringLiteral("brookvane"));
  db.Open();
  {
    fb::Transaction tx(db, fb::TxMode::ReadCommitted);
    fb::Query q(tx, QStringLiteral("select Msg_Id, Oper_Id from ObjectLog order by MsgDate"));
    for (q.Open(); !q.Eof(); q.Next())
      rows.push_back({q.Field(QStringLiteral("MSG_ID")).AsInt(), q.Field(QStringLiteral("OPER_ID")).AsInt()});
    q.Close();
    tx.Commit();
  }
  db.Close();
  return rows;
}

TEST(ConsoleClose, ConfirmationAndChiefPasswordBeforeTheEndRecord) {
  int argc = 1;
  char arg0[] = "console_close_tests";
  char* argv[] = {arg0, nullptr};
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QTemporaryDir dir;
  {
    TConsole console(dir.path());
    bool confirm = false;
    QStringList errors, confirms;
    console.Dialogs.Confirm = [&](const QString& t) {
      confirms << t;
      return confirm;
    };
    console.Dialogs.Error = [&](const QString& t) { errors << t; };
    console.Dialogs.Information = console.Dialogs.Error;
    console.Create();
    console.MainForm()->show();
    ASSERT_TRUE(Pump([&] { return console.Started(); }, 20000)) << errors.join('\n').toStdString();

    // Nobody is connected: connecting is offered, disconnecting is not.
    auto enabled = [&](const char* name) {
      QAction* a = console.MainForm()->Action(QString::fromLatin1(name));
      return a && a->isEnabled();
    };
    EXPECT_TRUE(enabled("ItemOperConnect"));
    EXPECT_TRUE(enabled("ItemChiefConnect"));
    EXPECT_TRUE(enabled("IChangeMainPsw"));
    EXPECT_FALSE(enabled("ItemUserDisconnect"));
    // The chief connects through the menu.
    AnswerPassword(QStringLiteral("qxj"));
    console.MainForm()->Action(QStringLiteral("ItemChiefConnect"))->trigger();
    EXPECT_TRUE(enabled("ItemUserDisconnect"));
    EXPECT_TRUE(enabled("ItemEditOpers"));

    // "No": the console stays.
    EXPECT_FALSE(console.MainForm()->close());
    EXPECT_EQ(confirms, QStringList{QStringLiteral("Вы уверены, что хотите закрыть программу?")});
    EXPECT_TRUE(console.MainForm()->isVisible());

    // "Yes", the password dialog cancelled: the console stays.
    confirm = true;
    AnswerPassword(QString());
    EXPECT_FALSE(console.MainForm()->close());
    EXPECT_TRUE(console.MainForm()->isVisible());

    // "Yes" and the chief password: closed as the chief.
    AnswerPassword(QStringLiteral("qxj"));
    EXPECT_TRUE(console.MainForm()->close());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  }
  const std::vector<EndRow> rows = LogRows(dir.path());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].MsgId, -1);
  EXPECT_EQ(rows[1].MsgId, -3);  // the chief connected
  EXPECT_EQ(rows[1].OperId, -1);
  EXPECT_EQ(rows[2].MsgId, -2);
  EXPECT_EQ(rows[2].OperId, -1);
}

}  // namespace

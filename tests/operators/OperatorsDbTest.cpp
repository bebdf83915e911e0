// Rights, operator lookup, the operator list and the chief password against a real database.
#include "tests/operators/OperatorsTestDb.h"

#include "core/settings/Settings.h"
#include "data/operators/MainPassword.h"
#include "data/operators/Operators.h"
#include "data/operators/Rights.h"

using RightsTest = OperatorsDbTest;
using FindOperTest = OperatorsDbTest;
using OperatorsTableTest = OperatorsDbTest;
using MainPasswordTest = OperatorsDbTest;

TEST_F(RightsTest, LoadIgnoresUnknownRowsAndSaveRewritesTheTable) {
  fb::ExecSql(*tx, "insert into OperControls values (3, 1)");
  fb::ExecSql(*tx, "insert into OperControls values (5, 0)");
  fb::ExecSql(*tx, "insert into OperControls values (7, 2)");   // not 1: not granted
  fb::ExecSql(*tx, "insert into OperControls values (25, 1)");  // no such right
  fb::ExecSql(*tx, "insert into OperControls values (0, 1)");
  tx->Commit();

  TOperControls rights;
  rights[9].Enabled = true;  // stale flags do not survive a load
  LoadRights(*tx, rights);
  for (int n = 1; n <= kRightCount; ++n) EXPECT_EQ(rights[n].Enabled, n == 3) << n;
  EXPECT_EQ(rights[16].Caption, QStringLiteral("Добавить каточку"));
  EXPECT_EQ(rights[17].Caption, QStringLiteral("Установить сотояние карточки"));
  EXPECT_EQ(rights[1].Caption, QStringLiteral("Окно параметров"));

  rights[19].Enabled = true;
  SaveRights(*tx, rights);
  fb::Query q(*tx, "select CtrlCode, OperEnabled from OperControls order by CtrlCode");
  int rows = 0;
  for (q.Open(); !q.Eof(); q.Next(), ++rows) {
    const int n = q.Field("CTRLCODE").AsInt();
    EXPECT_EQ(n, rows + 1);
    EXPECT_EQ(q.Field("OPERENABLED").AsInt(), (n == 3 || n == 19) ? 1 : 0) << n;
  }
  q.Close();
  EXPECT_EQ(rows, kRightCount);

  TOperControls again;
  LoadRights(*tx, again);
  EXPECT_EQ(RightFlags(again), RightFlags(rights));
}

TEST_F(FindOperTest, ExactCodesAndTheFirstRowWins) {
  AddOperator(5, "123", "Первый");
  AddOperator(6, "123", "Второй");  // the same code twice
  AddOperator(7, "aB", "Третий");
  QStringList diags;
  auto diag = [&](const QString& t) { diags << t; };
  EXPECT_EQ(FindOper(*tx, "123", diag), 5);
  EXPECT_EQ(FindOper(*tx, "aB", diag), 7);
  EXPECT_EQ(FindOper(*tx, "ab", diag), 0);     // case matters
  EXPECT_EQ(FindOper(*tx, "1234", diag), 0);
  EXPECT_EQ(FindOper(*tx, "", diag), 0);
  EXPECT_EQ(FindOper(*tx, "123456789", diag), 0);  // longer than any code
  EXPECT_EQ(FindOper(*tx, "' or ''='", diag), 0);
  EXPECT_TRUE(diags.isEmpty()) << diags.join('\n').toStdString();
}

TEST_F(FindOperTest, DatabaseErrorGivesNoOperatorAndADiagnostic) {
  AddOperator(5, "123");
  fb::Database other;  // a closed database: every statement fails
  other.SetName(db.Name());
  fb::Transaction broken(other, fb::TxMode::ReadCommitted);
  QStringList diags;
  EXPECT_EQ(FindOper(broken, "123", [&](const QString& t) { diags << t; }), 0);
  ASSERT_EQ(diags.size(), 1);
  EXPECT_TRUE(diags[0].startsWith("FindOper except ")) << diags[0].toStdString();
  EXPECT_FALSE(diags[0].contains("123"));
}

TEST_F(OperatorsTableTest, InsertEditDeleteAndRefuseOverlongTexts) {
  int key = 100;
  OperatorsTable t(*tx, [&] { return ++key; });
  t.Open();
  EXPECT_TRUE(t.Rows().empty());
  TOperatorRow r = t.NewRow();
  EXPECT_EQ(r.Id, 101);
  r.PswCode = "777";
  r.Surname = "Иванов";
  r.Name = "Иван";
  t.Post(r);
  r.Passport = "4500 12345";
  t.Post(r);  // an edit of the same row
  TOperatorRow bad = t.NewRow();
  bad.PswCode = "123456";
  EXPECT_THROW(t.Post(bad), fb::Error);
  bad.PswCode = "1";
  bad.LastName = QString(21, u'я');
  EXPECT_THROW(t.Post(bad), fb::Error);
  ASSERT_TRUE(t.Close());

  OperatorsTable again(*tx, nullptr);
  again.Open();
  ASSERT_EQ(again.Rows().size(), 1u);
  EXPECT_EQ(again.Rows()[0].Surname, QStringLiteral("Иванов"));
  EXPECT_EQ(again.Rows()[0].Passport, QStringLiteral("4500 12345"));
  EXPECT_EQ(FindOper(*tx, "777"), 101);
  again.Delete(101);
  again.Close();
  EXPECT_EQ(FindOper(*tx, "777"), 0);
}

TEST_F(MainPasswordTest, PlainValueIsReplacedByItsHashOnce) {
  WidenMainPasswordColumn(*tx);
  WidenMainPasswordColumn(*tx);  // already wide: nothing to do
  SetStoredMainPsw("qxj");
  TMainPassword pw{settings};
  LoadMainPasswordHash(*tx, pw);
  const QString stored = StoredMainPsw();
  EXPECT_TRUE(TMainPassword::IsHash(stored)) << stored.toStdString();
  EXPECT_FALSE(stored.contains("qxj"));
  EXPECT_TRUE(pw.Check("qxj"));
  EXPECT_FALSE(pw.Check("QXJ"));
  EXPECT_FALSE(pw.Check("qxj "));
  EXPECT_FALSE(pw.Check(""));

  TMainPassword next{settings};  // the next start takes the hash as it is
  LoadMainPasswordHash(*tx, next);
  EXPECT_EQ(StoredMainPsw(), stored);
  EXPECT_TRUE(next.Check("qxj"));
}

TEST_F(MainPasswordTest, NarrowColumnIsWidenedForTheHash) {
  // The layout of databases made before the hash: 25 characters cannot hold it.
  fb::ExecSql(*tx, "drop table SirtanSystem");
  tx->Commit();
  fb::ExecSql(*tx, "create table SirtanSystem (NRec integer, PrgVersion integer, MainPsw varchar(25))");
  tx->Commit();
  fb::ExecSql(*tx, "insert into SirtanSystem (NRec, MainPsw) values (1, '')");
  tx->Commit();
  SetStoredMainPsw("secret");
  TMainPassword pw{settings};
  EXPECT_THROW(LoadMainPasswordHash(*tx, pw), fb::Error);
  EXPECT_EQ(StoredMainPsw(), "secret");  // nothing lost
  EXPECT_TRUE(pw.Check("secret"));       // and the console still knows its chief

  WidenMainPasswordColumn(*tx);
  LoadMainPasswordHash(*tx, pw);
  EXPECT_TRUE(TMainPassword::IsHash(StoredMainPsw()));
  EXPECT_TRUE(pw.Check("secret"));
}

TEST_F(MainPasswordTest, EmptyAndNonAsciiPasswords) {
  TMainPassword pw{settings};
  EXPECT_TRUE(pw.Check("qxj"));  // the default until a database says otherwise
  pw.SetPassword("");
  EXPECT_TRUE(pw.Check(""));
  EXPECT_FALSE(pw.Check("qxj"));
  pw.SetPassword(QStringLiteral("Пароль"));
  EXPECT_TRUE(pw.Check(QStringLiteral("Пароль")));
  EXPECT_FALSE(pw.Check(QStringLiteral("пароль")));
  EXPECT_FALSE(pw.SetHash("plain"));
  EXPECT_TRUE(pw.Check(QStringLiteral("Пароль")));
}

TEST_F(MainPasswordTest, UnreadableHashRefusesTheChiefUntilItIsReadable) {
  WidenMainPasswordColumn(*tx);
  TMainPassword pw{settings};
  LoadMainPasswordHash(*tx, pw);  // the stored "qxj" becomes its hash
  const QString stored = StoredMainPsw();
  fb::ExecSql(*tx, "alter table SirtanSystem alter MainPsw to MainPswGone");
  tx->Commit();
  TMainPassword next{settings};
  EXPECT_THROW(LoadMainPasswordHash(*tx, next), fb::Error);
  EXPECT_TRUE(next.Unreadable());
  for (const char* typed : {"qxj", "", "brookvane"}) EXPECT_FALSE(next.Check(typed)) << typed;

  fb::ExecSql(*tx, "alter table SirtanSystem alter MainPswGone to MainPsw");
  tx->Commit();
  LoadMainPasswordHash(*tx, next);
  EXPECT_FALSE(next.Unreadable());
  EXPECT_TRUE(next.Check("qxj"));
  EXPECT_EQ(StoredMainPsw(), stored);
}

TEST_F(MainPasswordTest, DatabaseWithoutPasswordTakesTheSetting) {
  WidenMainPasswordColumn(*tx);
  fb::ExecSql(*tx, "delete from SirtanSystem");
  tx->Commit();
  const QString saved = Settings().DefaultChiefPassword;
  Settings().DefaultChiefPassword = "boot";
  TMainPassword pw{settings};
  EXPECT_TRUE(pw.Check("boot"));
  LoadMainPasswordHash(*tx, pw);
  Settings().DefaultChiefPassword = saved;
  EXPECT_TRUE(pw.Check("boot"));
  EXPECT_TRUE(TMainPassword::IsHash(StoredMainPsw()));  // the row is made, with the hash
}

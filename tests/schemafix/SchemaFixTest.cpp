// The schema converter on an old database made here, then the console's own upgrade of the
// rest; its window driven through the "Convert" button.
#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "data/schema/Schema.h"
#include "schemafix/SchemaFix.h"
#include "schemafix/forms/Form1.h"
#include "tests/data/DataFixture.h"
#include "tests/support/WidgetsTestApp.h"

namespace {

class SchemaFixTest : public DataFixture {
 protected:
  static void SetUpTestSuite() {
    testsupport::EnsureWidgetsApp();
  }
  // A database of an older installation: OBJECTS without the columns added later
  // (dropColumns), under the console's file name.
  void MakeOldDatabase(const QStringList& dropColumns) {
    fb::Database db;
    db.SetName(Path("sirtan.gdb"));
    db.SetCredentials("SYSDBA", Settings().DbPassword);
    schema::CreateDatabase(db, "x");
    fb::Transaction tx(db, fb::TxMode::Default);
    QStringList drops;
    for (const QString& c : dropColumns) drops << "drop " + c;
    fb::ExecSql(tx, "alter table objects " + drops.join(", "));
    fb::ExecSql(tx, "drop table netlist");
    tx.Commit();
    db.Close();
  }
  QStringList Columns() {
    fb::Database db;
    db.SetName(Path("sirtan.gdb"));
    db.SetCredentials("SYSDBA", Settings().DbPassword);
    db.Open();
    fb::Transaction tx(db, fb::TxMode::ReadCommitted);
    return db.ColumnNames(tx, "OBJECTS");
  }
  static QStringList Later() {
    return {"moved", "posx", "posy", "gsmobjnum", "partition", "remoterecs", "dircallnmb", "omni", "heatcounter"};
  }
};

TEST_F(SchemaFixTest, AddsTheMapColumnsThenTheConsoleUpgradesTheRest) {
  MakeOldDatabase(Later());
  TSchemaFix fix(dir.path());
  EXPECT_EQ(fix.DatabaseFile(), Path("sirtan.gdb"));
  EXPECT_EQ(fix.Convert(), TSchemaFix::Outcome::Converted) << fix.Error.toStdString();
  QStringList c = Columns();
  for (const char* name : {"MOVED", "POSX", "POSY"}) EXPECT_TRUE(c.contains(name)) << name;
  EXPECT_FALSE(c.contains("GSMOBJNUM"));
  EXPECT_EQ(fix.Convert(), TSchemaFix::Outcome::AlreadyModified);

  EXPECT_EQ(ConnectDatabase(*dm, ctx), 0);  // the rest converted; a restart is asked
  dm->Disconnect();
  c = Columns();
  for (const char* name : {"GSMOBJNUM", "PARTITION", "REMOTERECS", "DIRCALLNMB", "OMNI", "HEATCOUNTER"})
    EXPECT_TRUE(c.contains(name)) << name;
}

TEST_F(SchemaFixTest, ChecksAllThreeColumnsNotMovedAlone) {
  MakeOldDatabase({"posx", "posy"});
  TSchemaFix fix(dir.path());
  EXPECT_EQ(fix.Convert(), TSchemaFix::Outcome::Converted) << fix.Error.toStdString();
  EXPECT_TRUE(Columns().contains("POSY"));
}

TEST_F(SchemaFixTest, FailuresAreReportedNotOk) {
  TSchemaFix missing(dir.path());
  EXPECT_TRUE(missing.DatabaseFile().isEmpty());
  EXPECT_EQ(missing.Convert(), TSchemaFix::Outcome::Failed);
  EXPECT_EQ(missing.Error, TSchemaFix::MissingText());

  MakeOldDatabase(Later());
  QFile ini(Path("sirtan.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[Database]\r\nPassword=wrong\r\n");
  ini.close();
  TSchemaFix wrong(dir.path());  // the password of the settings is used, and it fails here
  // The embedded engine does not check passwords; a server would. Either way nothing is
  // reported as done unless the columns are there.
  const TSchemaFix::Outcome o = wrong.Convert();
  if (o == TSchemaFix::Outcome::Converted) {
    EXPECT_TRUE(Columns().contains("MOVED"));
  } else {
    EXPECT_FALSE(wrong.Error.isEmpty());
    EXPECT_FALSE(Columns().contains("MOVED"));
  }
}

TEST_F(SchemaFixTest, WindowConvertsThroughItsButton) {
  MakeOldDatabase(Later());
  TForm1 form(dir.path());
  ASSERT_TRUE(form.FormCreate());
  EXPECT_TRUE(form.Label1->text().isEmpty());
  form.BitBtn1->click();
  EXPECT_EQ(form.Label1->text(), "Ok!");
  EXPECT_FALSE(form.BitBtn1->isEnabled());
  EXPECT_TRUE(Columns().contains("MOVED"));
  form.grab().save(QString(SIRTAN_TEST_BIN_DIR) + "/../tests/schemafix.png");
}

}  // namespace


// The Firebird wrapper against a real embedded database file.
#include <gtest/gtest.h>

#include <QFile>
#include <sys/stat.h>
#include <QTemporaryDir>
#include <functional>
#include <stdexcept>

#include "data/fb/Fb.h"

namespace {

class FbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    db.setName(dir.filePath("t.gdb"));
    db.create();
  }
  QTemporaryDir dir;
  fb::Database db;
};

TEST_F(FbTest, NamedParametersTextDatesBlobsAndNulls) {
  fb::Transaction tx(db, fb::TxMode::ReadCommitted);
  fb::ExecSql(tx, "create table T (A integer, S varchar(20), D date, B blob, N integer)");
  tx.commitAndRestart();
  fb::Query ins(tx, "insert into T (A, S, D, B, N) values (:A, :S, :D, :B, :N)");
  const TDateTime when = dt::encodeDate(2024, 3, 5) + dt::encodeTime(23, 59, 59);
  QByteArray blob(100000, '\0');
  for (int i = 0; i < blob.size(); ++i) blob[i] = char(i * 7);
  ins.setInt("a", 7).setString("S", QStringLiteral("Объект 'a' :x")).setDateTime("D", when)
      .setBlob("B", blob).setNull("N");
  ins.execute();
  tx.commitAndRestart();

  fb::Query q(tx, "select * from T where A = :A and S <> ':A' and A = :a");
  q.setInt("A", 7);
  q.open();
  ASSERT_FALSE(q.eof());
  EXPECT_EQ(q.field("a").asInt(), 7);
  EXPECT_EQ(q.field("S").asString(), QStringLiteral("Объект 'a' :x"));
  EXPECT_DOUBLE_EQ(q.field("D").asDateTime(), when);
  EXPECT_EQ(q.field("B").asBytes(), blob);
  EXPECT_TRUE(q.field("N").isNull());
  EXPECT_EQ(q.field("N").asInt(), 0);
  EXPECT_FALSE(q.next());
  EXPECT_THROW(q.field("Missing"), fb::Error);
}

TEST_F(FbTest, EngineErrorsCarryTheEngineMessage) {
  fb::Transaction tx(db, fb::TxMode::ReadCommitted);
  try {
    fb::ExecSql(tx, "select * from NoSuchTable");
    FAIL();
  } catch (const fb::Error& e) {
    EXPECT_TRUE(e.message().contains("NOSUCHTABLE")) << e.message().toStdString();
  }
  fb::ExecSql(tx, "create table T (A integer)");
  tx.commitAndRestart();
  fb::Query q(tx, "insert into T values (:A)");
  q.setString("A", "abc");
  EXPECT_THROW(q.execute(), fb::Error);
  EXPECT_THROW(q.setInt("B", 1), fb::Error);
}

TEST_F(FbTest, CatalogueNamesAndCloseCommits) {
  {
    fb::Transaction tx(db, fb::TxMode::Consistency);
    fb::ExecSql(tx, "create table Abc (X integer, YY varchar(5))");
    tx.commitAndRestart();
    EXPECT_TRUE(db.tableNames(tx).contains("ABC"));
    EXPECT_EQ(db.columnNames(tx, "abc"), QStringList({"X", "YY"}));
    fb::ExecSql(tx, "insert into Abc (X) values (1)");
    db.close();  // commits the open transaction
  }
  db.open();
  fb::Transaction tx(db, fb::TxMode::Default);
  fb::Query q(tx, "select count(*) from Abc");
  q.open();
  EXPECT_EQ(q.field(0).asInt(), 1);
}

int rowsOf(fb::Database& db, const char* table) {
  fb::Transaction tx(db, fb::TxMode::ReadCommitted);
  fb::Query q(tx, QStringLiteral("select count(*) from %1").arg(QString::fromLatin1(table)));
  q.open();
  return q.field(0).asInt();
}

// Work cut short by an exception leaves nothing behind: the transaction unwound by it rolls
// back, also when the failing step is a blob write after rows were inserted.
TEST_F(FbTest, TransactionDestroyedDuringAnExceptionLeavesNoRow) {
  {
    fb::Transaction tx(db, fb::TxMode::ReadCommitted);
    fb::ExecSql(tx, "create table T (A integer not null, B blob)");
    tx.commit();
  }
  struct Case {
    const char* what;
    std::function<void(fb::Query&)> failingStep;
  } cases[] = {
      {"a later statement fails", [](fb::Query& ins) { ins.setNull("A").setNull("B"); ins.execute(); }},
      {"a plain exception", [](fb::Query&) { throw std::runtime_error("editor closed"); }},
      {"a blob of a row that fails", [](fb::Query& ins) {
         ins.setNull("A").setBlob("B", QByteArray(200000, 'x'));
         ins.execute();
       }},
  };
  for (const Case& c : cases) {
    try {
      fb::Transaction tx(db, fb::TxMode::ReadCommitted);
      fb::Query ins(tx, "insert into T (A, B) values (:A, :B)");
      ins.setInt("A", 1).setBlob("B", QByteArray(70000, 'b'));
      ins.execute();
      c.failingStep(ins);
      FAIL() << c.what;
    } catch (const std::exception&) {
    }
    EXPECT_EQ(rowsOf(db, "T"), 0) << c.what;
  }
  // Committed work stays.
  {
    fb::Transaction tx(db, fb::TxMode::ReadCommitted);
    fb::Query ins(tx, "insert into T (A) values (1)");
    ins.execute();
    tx.commit();
  }
  EXPECT_EQ(rowsOf(db, "T"), 1);
}

TEST_F(FbTest, ANewDatabaseFileIsTheOwnersOnly) {
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(db.name()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FbNames, ServerNamesAreRecognised) {
  EXPECT_TRUE(fb::Database::isServerName("host:/var/db/sirtan.gdb"));
  EXPECT_TRUE(fb::Database::isServerName("10.0.0.1/3051:c:\\db\\sirtan.gdb"));
  EXPECT_FALSE(fb::Database::isServerName("/opt/sirtan/sirtan.gdb"));
  EXPECT_FALSE(fb::Database::isServerName("c:\\sirtan\\sirtan.gdb"));
}

}  // namespace

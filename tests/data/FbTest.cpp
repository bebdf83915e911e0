// The Firebird wrapper against a real embedded database file.
#include <gtest/gtest.h>

#include <QTemporaryDir>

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

TEST(FbNames, ServerNamesAreRecognised) {
  EXPECT_TRUE(fb::Database::isServerName("host:/var/db/sirtan.gdb"));
  EXPECT_TRUE(fb::Database::isServerName("10.0.0.1/3051:c:\\db\\sirtan.gdb"));
  EXPECT_FALSE(fb::Database::isServerName("/opt/sirtan/sirtan.gdb"));
  EXPECT_FALSE(fb::Database::isServerName("c:\\sirtan\\sirtan.gdb"));
}

}  // namespace

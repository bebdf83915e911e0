// The stored table of receiving consoles and the console lists of the cards, on a real
// database file.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "comm/net/NetStore.h"
#include "data/schema/Schema.h"

using namespace net;

namespace {

class NetStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    db.SetName(dir.filePath("sirtan.gdb"));
    db.SetCredentials("SYSDBA", "masterkey");
    schema::CreateDatabase(db, "qxj");
    if (!db.IsOpen()) db.Open();
  }
  QTemporaryDir dir;
  fb::Database db;
};

TEST_F(NetStoreTest, TableRoundTripAndReplace) {
  const std::vector<TPeerEntry> rows = {{"Север", "10.0.0.1", "10047", "pass1", true},
                                        {"Юг 2", "10.0.0.2", "10048", "", false}};
  SaveRemoteConsoles(db, rows);
  auto back = LoadRemoteConsoles(db);
  ASSERT_EQ(back.size(), 2u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(back[i].Name, rows[i].Name);
    EXPECT_EQ(back[i].Address, rows[i].Address);
    EXPECT_EQ(back[i].Port, rows[i].Port);
    EXPECT_EQ(back[i].Password, rows[i].Password);
    EXPECT_EQ(back[i].On, rows[i].On);
  }
  SaveRemoteConsoles(db, {});
  EXPECT_TRUE(LoadRemoteConsoles(db).empty());
  // A row the column cannot hold fails the whole save: the stored table stays as it was.
  SaveRemoteConsoles(db, rows);
  EXPECT_ANY_THROW(SaveRemoteConsoles(db, {{"A", "10.0.0.1", "1", "", true}, {QString(60, u'x'), "10.0.0.2", "1", "", true}}));
  EXPECT_EQ(LoadRemoteConsoles(db).size(), 2u);
}

TEST_F(NetStoreTest, CardListsCleanedAndWrittenForAPage) {
  TCards cards(3);
  cards[0].RemoteRecs = "Север,\"Юг 2\",Старый";
  cards[1].RemoteRecs = "Старый";
  cards[2].RemoteRecs = "Север";
  EXPECT_EQ(CleanCardConsoleLists(cards, {"Север", "Юг 2"}), 2);
  EXPECT_EQ(cards[0].RemoteRecs, "Север,\"Юг 2\"");
  EXPECT_EQ(cards[1].RemoteRecs, "");
  EXPECT_EQ(cards[2].RemoteRecs, "Север");

  {
    fb::Transaction tx(db, fb::TxMode::ReadCommitted);
    fb::ExecSql(tx, "insert into Objects (Id, Code, RemoteRecs) values (71, 1001, 'x')");
    fb::ExecSql(tx, "insert into Objects (Id, Code, RemoteRecs) values (72, 1002, 'x')");
    fb::ExecSql(tx, "insert into Objects (Id, Code, RemoteRecs) values (73, 1003, 'Север')");
    tx.Commit();
  }
  cards[0].Id = 71;
  cards[1].Id = 72;
  cards[2].Id = 73;
  WriteConsolesToCards(db, cards, {0, 1}, {"Юг 2", "Север"});
  EXPECT_EQ(cards[0].RemoteRecs, "\"Юг 2\",Север");
  EXPECT_EQ(cards[1].RemoteRecs, "\"Юг 2\",Север");
  EXPECT_EQ(cards[2].RemoteRecs, "Север");
  fb::Transaction tx(db, fb::TxMode::ReadCommitted);
  fb::Query q(tx, "select Id, RemoteRecs from Objects order by Id");
  QStringList stored;
  for (q.Open(); !q.Eof(); q.Next()) stored << q.Field("REMOTERECS").AsString();
  EXPECT_EQ(stored, (QStringList{"\"Юг 2\",Север", "\"Юг 2\",Север", "Север"}));
}

}  // namespace

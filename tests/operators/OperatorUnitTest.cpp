// The operators' part wired to a real data module: connection, chief password, object log.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "data/objectlog/ObjectLog.h"
#include "data/operators/MainPassword.h"
#include "data/operators/forms/OperatorWiring.h"
#include "tests/data/DataFixture.h"

namespace {

class OperatorUnitTest : public DataFixture {
 protected:
  void SetUp() override {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "operator_unit";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
    DataFixture::SetUp();
    ChiefPassword() = TMainPassword();
    dm->Hooks.LoadRights = &TOperatorUnit::LoadAtConnect;
  }
  // (code, operator) of the user events in the object log, in order.
  std::vector<std::pair<int, int>> UserEvents() {
    dm->CommitLog();
    std::vector<std::pair<int, int>> out;
    fb::Transaction tx(dm->InternalDatabase, fb::TxMode::ReadCommitted);
    fb::Query q(tx, "select Msg_Id, Oper_Id from ObjectLog where Msg_Id in (-3, -4) order by MsgDate");
    for (q.open(); !q.eof(); q.next()) out.push_back({q.field("MSG_ID").asInt(), q.field("OPER_ID").asInt()});
    return out;
  }
  QString StoredMainPsw() {
    fb::Transaction tx(dm->InternalDatabase, fb::TxMode::ReadCommitted);
    fb::Query q(tx, "select MainPsw from SirtanSystem");
    q.open();
    return q.field("MAINPSW").asString();
  }
};

}  // namespace

TEST_F(OperatorUnitTest, ConnectionHashesThePasswordAndUserEventsAreLogged) {
  connect();
  EXPECT_TRUE(TMainPassword::IsHash(StoredMainPsw())) << logged.join("\n").toStdString();
  EXPECT_TRUE(MainPassword().isEmpty());  // no plain copy kept
  EXPECT_TRUE(TOperatorUnit::IsChiefPassword("qxj"));
  exec("insert into Operators (Id, PswCode) values (12, '4321')");
  EXPECT_EQ(TOperatorUnit::FindOperator("4321"), 12);

  QMainWindow window;
  QLabel status;
  TOperatorUnit unit(&window, &status);
  OperatorSession& s = unit.Session();
  ASSERT_TRUE(s.ConnectOperator("4321"));
  clock.advanceSeconds(1);
  s.DisconnectUser();
  clock.advanceSeconds(1);
  ASSERT_TRUE(s.ConnectChief("qxj"));
  clock.advanceSeconds(1);
  s.DisconnectUser();
  EXPECT_EQ(UserEvents(), (std::vector<std::pair<int, int>>{{-3, 12}, {-4, 12}, {-3, -1}, {-4, -1}}));
  EXPECT_EQ(UserState().UserKind, kUserNobody);

  // The next start finds the hash and takes it as it is.
  const QString stored = StoredMainPsw();
  dm->Disconnect();
  connect();
  EXPECT_EQ(StoredMainPsw(), stored);
  EXPECT_TRUE(TOperatorUnit::IsChiefPassword("qxj"));
  EXPECT_FALSE(TOperatorUnit::IsChiefPassword("qxj1"));
}

TEST_F(OperatorUnitTest, WithoutDatabaseNobodyIsFoundAndCloseNeedsNoPassword) {
  QMainWindow window;
  TOperatorUnit unit(&window, nullptr);
  EXPECT_EQ(TOperatorUnit::FindOperator("4321"), 0);
  EXPECT_EQ(unit.Session().AuthoriseClose(), std::optional<int32_t>(0));
}

// Object search on a real database, and the multi-object operation rules.
#include "data/fb/Fb.h"
#include "tests/data/DataFixture.h"
#include "tests/views/ViewsTestKit.h"
#include "views/search/ObjectSearch.h"

using namespace views_test;

namespace {

TEST(SearchQuery, ConditionsInTableOrderWithParameters) {
  TSearchFields all;
  all.Addr = "a"; all.MainWay = "b"; all.SMS = "c"; all.Notes = "d"; all.MOL = "e"; all.Zentar = "f";
  all.ObjOwner = "g"; all.EMail = "h"; all.Pager = "i"; all.Firm = "j"; all.Root = "12";
  TSearchFields addrFirm;
  addrFirm.Addr = "Ленина";
  addrFirm.Firm = "Охрана";
  TSearchFields root;
  root.Root = " 7 ";
  const TSearchFields empty;
  const struct {
    const TSearchFields* Fields;
    const char* Sql;
    std::vector<std::pair<QString, QVariant>> Params;
  } cases[] = {
      {&empty, "select Code, Name from objects\norder by code", {}},
      {&addrFirm,
       "select Code, Name from objects\nwhere Address like :Address\n"
       "and Firm_Id in (select id from firms where name like :fname)\norder by code",
       {{"Address", "%Ленина%"}, {"fName", "%Охрана%"}}},
      {&root, "select Code, Name from objects\nwhere RootCode=:RootCode\norder by code", {{"RootCode", qint64(7)}}},
      {&all,
       "select Code, Name from objects\nwhere Address like :Address\nand MainWay like :MainWay\n"
       "and SMSs like :SMSs\nand Notes like :Notes\nand MOL like :MOL\nand Zentar_phone like :Zentar_phone\n"
       "and ObjOwner like :ObjOwner\nand e_mail_addr like :e_mail_addr\nand Pager_Num like :Pager_Num\n"
       "and Firm_Id in (select id from firms where name like :fname)\nand RootCode=:RootCode\norder by code",
       {{"Address", "%a%"}, {"MainWay", "%b%"}, {"SMSs", "%c%"}, {"Notes", "%d%"}, {"MOL", "%e%"},
        {"Zentar_phone", "%f%"}, {"ObjOwner", "%g%"}, {"e_mail_addr", "%h%"}, {"Pager_Num", "%i%"},
        {"fName", "%j%"}, {"RootCode", qint64(12)}}},
  };
  for (const auto& c : cases) {
    TSearchQuery q;
    QString error;
    ASSERT_TRUE(BuildSearchQuery(*c.Fields, &q, &error));
    EXPECT_EQ(q.Sql, QString::fromUtf8(c.Sql));
    EXPECT_EQ(q.Params, c.Params) << c.Sql;
  }
  TSearchFields bad;
  bad.Root = "12a";
  TSearchQuery q;
  QString error;
  EXPECT_FALSE(BuildSearchQuery(bad, &q, &error));
  EXPECT_TRUE(error.contains("12a"));
}

class ObjectSearchDb : public DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    Connect();
    Exec("delete from objects");
    Exec("insert into firms (id, name) values (1, 'Охрана-Плюс')");
    Exec("insert into firms (id, name) values (2, 'Щит')");
    Exec("insert into objects (id, code, name, address, firm_id, rootcode) values (1, 30, 'Аптека', 'ул. Ленина, 5', 1, 0)");
    Exec("insert into objects (id, code, name, address, firm_id, rootcode) values (2, 10, 'Склад', 'Ленинский пр., 2', 2, 30)");
    Exec("insert into objects (id, code, name, address, firm_id, rootcode) values (3, 20, 'Школа', 'ул. Мира, 1', 1, 30)");
  }
  QStringList Search(const TSearchFields& f) {
    fb::Transaction tx(dm->InternalDatabase, fb::TxMode::ReadCommitted);
    QStringList lines;
    QString error;
    EXPECT_TRUE(RunObjectSearch(tx, f, &lines, &error)) << error.toStdString();
    return lines;
  }
};

TEST_F(ObjectSearchDb, FragmentsAnywhereAndEveryFilledFieldMustHold) {
  TSearchFields none;
  EXPECT_EQ(Search(none), (QStringList{"Объект: 10   Склад", "Объект: 20   Школа", "Объект: 30   Аптека",
                                       "---------------------", "Всего найдено объектов: 3"}));
  TSearchFields addr;
  addr.Addr = "Ленин";
  EXPECT_EQ(Search(addr), (QStringList{"Объект: 10   Склад", "Объект: 30   Аптека", "---------------------",
                                       "Всего найдено объектов: 2"}));
  TSearchFields both = addr;
  both.Firm = "Плюс";
  EXPECT_EQ(Search(both), (QStringList{"Объект: 30   Аптека", "---------------------", "Всего найдено объектов: 1"}));
  TSearchFields root;
  root.Root = "30";
  EXPECT_EQ(Search(root).size(), 4);
  // Quotes and SQL in a field are only a value.
  TSearchFields quote;
  quote.Addr = "' or 1=1 --";
  EXPECT_EQ(Search(quote), (QStringList{"---------------------", "Всего найдено объектов: 0"}));
}

TEST_F(ObjectSearchDb, DatabaseErrorsAreReported) {
  fb::Transaction tx(dm->InternalDatabase, fb::TxMode::ReadCommitted);
  dm->InternalDatabase.Close();
  QStringList lines{"old"};
  QString error;
  EXPECT_FALSE(RunObjectSearch(tx, TSearchFields{}, &lines, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(lines, QStringList{"old"});
}

struct RecordingTarget : IMultiOpTarget {
  QStringList calls;
  void Warning(const QString& t) override { calls << "W:" + t; }
  void ShowCard(int i) override { calls << QString("show %1").arg(i); }
  void EditCard(int i) override { calls << QString("edit %1").arg(i); }
  void DeleteCard(int i) override { calls << QString("delete %1").arg(i); }
  void PrintCard(int i) override { calls << QString("print %1").arg(i); }
  void AcceptOnConsole(int i) override { calls << QString("accept %1").arg(i); }
  void RemoveFromConsole(int i) override { calls << QString("remove %1").arg(i); }
  void SetSmsOnly(int i) override { calls << QString("sms %1").arg(i); }
  void UndoSmsOnly(int i) override { calls << QString("unsms %1").arg(i); }
};

TEST(MultiObjectOperation, RulesByOperation) {
  const TCards cards = {Card(1, "a"), Card(2, "b"), Card(5, "c", 0), Card(5, "d", 3), Card(6, "e")};
  const QString one = QStringLiteral("W:Эта операция выполняется только над одним объектом");
  const QString rights = QStringLiteral("W:Недостаточно прав для выполнения данной операции");
  const QString none = QStringLiteral("W:Не указаны объекты");
  const struct {
    TMultiOp Op;
    const char* Codes;
    bool Connected;
    const char* Denied;  // the one right not granted
    QStringList Calls;
  } cases[] = {
      {TMultiOp::ShowCard, "2", true, "", {"show 1"}},
      {TMultiOp::EditCard, "6", true, "", {"edit 4"}},
      {TMultiOp::EditCard, "6", true, "EditCardPopup", {rights}},
      {TMultiOp::DeleteCard, "5-6", true, "", {one}},
      {TMultiOp::DeleteCard, "9", true, "", {}},  // no card: nothing happens
      {TMultiOp::PrintCard, "1", true, "", {"print 0"}},
      {TMultiOp::PrintCard, "", true, "", {none}},
      {TMultiOp::AcceptOnConsole, "1-3", true, "", {"accept 0", "accept 1"}},
      {TMultiOp::RemoveFromConsole, "2,6", true, "", {"remove 1", "remove 4"}},
      {TMultiOp::AcceptOnConsole, "1-3", false, "", {rights}},
      {TMultiOp::RemoveFromConsole, "1", true, "UndoProtection", {rights}},
      {TMultiOp::SetSmsOnly, "5", true, "", {"sms 2", "sms 3"}},  // every card of the code
      {TMultiOp::UndoSmsOnly, "5,1", true, "", {"unsms 2", "unsms 3", "unsms 0"}},
      {TMultiOp::SetSmsOnly, "5", true, "SetSMSOnly", {rights}},
      {TMultiOp::SetSmsOnly, "abc", true, "", {none}},
      {TMultiOp::UndoSmsOnly, "1-999999999", true, "", {}},  // refused list: its own warning only
  };
  for (const auto& c : cases) {
    RecordingTarget t;
    const QString denied = QString::fromLatin1(c.Denied);
    TMultiObjectOperation op(cards, t, [&] { return c.Connected; },
                             [&](const QString& name) { return name != denied; });
    op.Apply(c.Op, QString::fromUtf8(c.Codes));
    if (QString::fromUtf8(c.Codes) == QStringLiteral("1-999999999")) {
      ASSERT_EQ(t.calls.size(), 1);
      EXPECT_TRUE(t.calls[0].startsWith("W:"));
    } else {
      EXPECT_EQ(t.calls, c.Calls) << MultiOpName(c.Op).toStdString() << " " << c.Codes;
    }
  }
}

}  // namespace

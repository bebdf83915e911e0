// The SMS window's address book and groups read from a real database file.
#include <gtest/gtest.h>

#include "app/DbSmsRecipients.h"
#include "core/errors/ErrorSink.h"
#include "tests/data/DataFixture.h"

namespace {

using DbSmsRecipients = DataFixture;

TEST_F(DbSmsRecipients, EntriesAndGroupsWithTheirMembersNumbers) {
  Connect();
  // Two entries of one name stay two recipients; a group lists each member's number.
  for (const char* sql : {"insert into AddrDict (Id, Name, SmsAddr) values (1, 'Петров', '+79990000001')",
                          "insert into AddrDict (Id, Name, SmsAddr) values (2, 'Иванов', '+79990000002')",
                          "insert into AddrDict (Id, Name, SmsAddr) values (3, 'Иванов', '89990000003')",
                          "insert into AddrGroup (GroupId, Name) values (1, 'Дежурные')",
                          "insert into AddrGroup (GroupId, Name) values (2, 'Аварийная')",
                          "insert into AddrGrMembers (GrId, AddrId) values (1, 1)",
                          "insert into AddrGrMembers (GrId, AddrId) values (1, 3)",
                          "insert into AddrGrMembers (GrId, AddrId) values (2, 2)"})
    Exec(QString::fromUtf8(sql));
  TDbSmsRecipients r(*dm);
  const std::vector<TSmsRecipient> a = r.Addresses();
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].Name, "Иванов");
  EXPECT_EQ(a[0].Phones, QStringList{"+79990000002"});
  EXPECT_EQ(a[1].Phones, QStringList{"89990000003"});
  EXPECT_EQ(a[2].Name, "Петров");
  const std::vector<TSmsRecipient> g = r.Groups();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].Name, "Аварийная");
  EXPECT_EQ(g[0].Phones, QStringList{"+79990000002"});
  EXPECT_EQ(g[1].Name, "Дежурные");
  EXPECT_EQ(g[1].Phones, (QStringList{"89990000003", "+79990000001"}));
}

TEST_F(DbSmsRecipients, AFailedReadGivesNothingAndIsReported) {
  Connect();
  TErrorSink errors;
  dm->Errors = &errors;
  Exec("drop table AddrGrMembers");
  EXPECT_TRUE(TDbSmsRecipients(*dm).Groups().empty());
  EXPECT_EQ(errors.Reports(), 1);
  dm->Errors = nullptr;
}

}  // namespace

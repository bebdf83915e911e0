#include <gtest/gtest.h>

#include "views/objectlog/ObjectList.h"

namespace {

struct ListCase {
  const char* Text;
  std::vector<int32_t> Codes;
};

TEST(ParseObjectList, DigitsCommasAndRanges) {
  const ListCase cases[] = {
      {"1,5,10-12", {1, 5, 10, 11, 12}},
      {"7-3", {}},
      {"5-,7", {5, 6, 7}},
      {"a1b2", {12}},
      {"", {}},
      {",,-,", {}},
      {"3-", {}},                 // a range without its end gives nothing
      {"4--6", {4, 5, 6}},        // a second "-" is ignored
      {"9-1-2", {9, 10, 11, 12}},  // so is a "-" inside the second number: 9..12
      {" 10 , 20 ", {10, 20}},
      {"65539", {65539}},         // start code and air code in one number
      {"2147483647", {2147483647}},
  };
  for (const ListCase& c : cases) {
    QString error;
    EXPECT_EQ(ParseObjectList(QString::fromUtf8(c.Text), &error), c.Codes) << c.Text;
    EXPECT_TRUE(error.isEmpty()) << c.Text;
  }
}

TEST(ParseObjectList, OversizedInputIsRefusedWithAReason) {
  const struct {
    const char* Text;
    std::vector<int32_t> Kept;
  } cases[] = {
      {"1-999999999", {}},
      {"7,1-999999999,9", {7, 9}},
      {"99999999999", {}},
      {"5,99999999999-3", {5}},
  };
  for (const auto& c : cases) {
    QString error;
    EXPECT_EQ(ParseObjectList(QString::fromUtf8(c.Text), &error), c.Kept) << c.Text;
    EXPECT_FALSE(error.isEmpty()) << c.Text;
  }
}

TEST(ParseObjectList, TheCapHoldsForTheWholeList) {
  QString error;
  const auto full = ParseObjectList(QStringLiteral("1-%1").arg(kMaxListedObjects), &error);
  EXPECT_EQ(full.size(), size_t(kMaxListedObjects));
  EXPECT_TRUE(error.isEmpty());
  const auto over = ParseObjectList(QStringLiteral("1-%1,0").arg(kMaxListedObjects), &error);
  EXPECT_EQ(over.size(), size_t(kMaxListedObjects));
  EXPECT_FALSE(error.isEmpty());
  // Many ranges that are small alone cannot add up past the cap either.
  QString many;
  for (int i = 0; i < 40; ++i) many += QStringLiteral("1-2000,");
  EXPECT_LE(ParseObjectList(many, &error).size(), size_t(kMaxListedObjects));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace

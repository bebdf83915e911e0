// Comma text: splitting of card lists and network lines, and joining back.
#include <gtest/gtest.h>

#include "core/records/CommaText.h"

namespace {

TEST(CommaText, SplitFollowsTheBlankAndQuoteRules) {
  struct Case {
    QString text;
    QStringList fields;
  } cases[] = {
      {QString(), {}},
      {QStringLiteral("   "), {}},
      {QStringLiteral("a"), {"a"}},
      {QStringLiteral("a,b,c"), {"a", "b", "c"}},
      {QStringLiteral("  a , b"), {"a", "b"}},                     // blanks around fields
      {QStringLiteral("12001,5,11.12.2026 9:05:00,pw"),             // a blank separates too
       {"12001", "5", "11.12.2026", "9:05:00", "pw"}},
      {QStringLiteral("a,"), {"a", ""}},                           // comma at the very end
      {QStringLiteral("a, "), {"a"}},                              // not at the very end
      {QStringLiteral(","), {"", ""}},
      {QStringLiteral(",a"), {"", "a"}},
      {QStringLiteral("a,,b"), {"a", "", "b"}},
      {QStringLiteral("a  b"), {"a", "b"}},                        // two blanks: one separator
      {QStringLiteral("a\t\r\nb"), {"a", "b"}},                    // control characters are blanks
      {QStringLiteral("\"a b\",c"), {"a b", "c"}},
      {QStringLiteral("\"say \"\"hi\"\"\""), {"say \"hi\""}},      // doubled quote
      {QStringLiteral("\"a,b"), {"a,b"}},                          // unclosed quote runs to the end
      {QStringLiteral("\"a\"b"), {"a", "b"}},                      // text after a closing quote
      {QStringLiteral("\"\""), {""}},
      {QStringLiteral("a\"b"), {"a\"b"}},                          // a quote inside a plain field
      {QStringLiteral("Пульт 1,Пульт2"), {"Пульт", "1", "Пульт2"}},
      {QString::fromUtf16(u"a\0,b", 4), {"a"}},                    // code 0 ends the text
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommaText(c.text), c.fields) << c.text.toStdString();
}

TEST(CommaText, JoinQuotesOnlyWhatNeedsItAndSplitsBack) {
  struct Case {
    QStringList items;
    QString text;
  } cases[] = {
      {{}, QString()},
      {{"a"}, "a"},
      {{"a", "b"}, "a,b"},
      {{""}, "\"\""},
      {{"a", ""}, "a,"},
      {{"", "a"}, ",a"},
      {{"Пульт 1", "УСПД"}, "\"Пульт 1\",УСПД"},
      {{"a,b"}, "\"a,b\""},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"tab\there"}, "\"tab\there\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinCommaText(c.items), c.text) << c.text.toStdString();
    EXPECT_EQ(SplitCommaText(JoinCommaText(c.items)), c.items) << c.text.toStdString();
  }
}

}  // namespace

#include <gtest/gtest.h>

#include "platform/codepage/CodePage.h"

TEST(CodePage, KnownBytesPerPage) {
  struct Case { CodePage page; QString text; QByteArray bytes; };
  const Case cases[] = {
      {CodePage::Win1251, QStringLiteral("Аая Ёё"), QByteArray("\xC0\xE0\xFF\x20\xA8\xB8")},
      {CodePage::Cp866, QStringLiteral("Аая Ёё"), QByteArray("\x80\xA0\xEF\x20\xF0\xF1")},
      {CodePage::Koi8r, QStringLiteral("Аая"), QByteArray("\xE1\xC1\xD1")},
      {CodePage::Win1251, QStringLiteral("№ 12"), QByteArray("\xB9 12")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeText(c.text, c.page), c.bytes) << c.text.toStdString();
    EXPECT_EQ(DecodeText(c.bytes, c.page), c.text) << c.text.toStdString();
  }
}

TEST(CodePage, UnmappableBecomesQuestionMark) {
  EXPECT_EQ(EncodeText(QStringLiteral("a€中"), CodePage::Cp866), QByteArray("a??"));
}

#include "platform/codepage/CodePage.h"

#include <iconv.h>

#include <array>
#include <mutex>
#include <unordered_map>

namespace {

struct Table {
  std::array<char16_t, 256> toUnicode{};
  std::unordered_map<char16_t, unsigned char> fromUnicode;
};

const char* iconvName(CodePage page) {
  switch (page) {
    case CodePage::Win1251: return "CP1251";
    case CodePage::Cp866: return "CP866";
    case CodePage::Koi8r: return "KOI8-R";
  }
  return "CP1251";
}

Table buildTable(CodePage page) {
  Table t;
  iconv_t cd = iconv_open("UTF-16LE", iconvName(page));
  for (int b = 0; b < 256; ++b) {
    char16_t u = b < 128 ? char16_t(b) : u'\0';
    if (b >= 128 && cd != reinterpret_cast<iconv_t>(-1)) {
      char in = char(b);
      char out[4] = {};
      char* inp = &in;
      char* outp = out;
      size_t inLeft = 1, outLeft = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != size_t(-1) && outLeft == 2)
        u = char16_t(uint8_t(out[0]) | (uint8_t(out[1]) << 8));
      else
        u = u'\uFFFD';  // byte undefined in this page
    }
    t.toUnicode[b] = u;
    if (u != u'\uFFFD' && !t.fromUnicode.count(u)) t.fromUnicode[u] = uint8_t(b);
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return t;
}

const Table& table(CodePage page) {
  static std::once_flag once;
  static std::array<Table, 3> tables;
  std::call_once(once, [] {
    tables[0] = buildTable(CodePage::Win1251);
    tables[1] = buildTable(CodePage::Cp866);
    tables[2] = buildTable(CodePage::Koi8r);
  });
  return tables[static_cast<int>(page)];
}

}  // namespace

QByteArray EncodeText(const QString& text, CodePage page) {
  const Table& t = table(page);
  QByteArray out;
  out.resize(text.size());
  char* p = out.data();
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 128) {
      *p++ = char(u);
      continue;
    }
    auto it = t.fromUnicode.find(u);
    *p++ = it == t.fromUnicode.end() ? '?' : char(it->second);
  }
  return out;
}

QString DecodeText(const char* data, int size, CodePage page) {
  const Table& t = table(page);
  QString out;
  out.resize(size);
  QChar* p = out.data();
  for (int i = 0; i < size; ++i) p[i] = QChar(t.toUnicode[uint8_t(data[i])]);
  return out;
}

QString DecodeText(const QByteArray& bytes, CodePage page) {
  return DecodeText(bytes.constData(), int(bytes.size()), page);
}

#include "views/reports/RtfWriter.h"

#include <QStringList>

namespace {
QByteArray Escaped(const QString& text) {
  QByteArray out;
  for (const QChar ch : text) {
    const char16_t u = ch.unicode();
    if (u == u'\\' || u == u'{' || u == u'}') {
      out += '\\';
      out += static_cast<char>(u);
    } else if (u == u'\t') {
      out += "\\tab ";
    } else if (u >= 0x20 && u < 0x80) {
      out += static_cast<char>(u);
    } else if (u >= 0x80) {
      out += "\\u" + QByteArray::number(static_cast<int16_t>(u)) + '?';
    }
  }
  return out;
}
}  // namespace

TRtfWriter::TRtfWriter(QString defaultFont, int defaultPoints) : defaultPoints_(defaultPoints) {
  fonts_ << defaultFont;
}

int TRtfWriter::FontIndex(const QString& font) {
  if (font.isEmpty()) return 0;
  int i = fonts_.indexOf(font);
  if (i < 0) {
    fonts_ << font;
    i = fonts_.size() - 1;
  }
  return i;
}

void TRtfWriter::AddParagraph(const QString& text, const QString& font, int points) {
  paragraphs_.push_back({text, FontIndex(font), points > 0 ? points : defaultPoints_});
}

QByteArray TRtfWriter::Document() const {
  QByteArray d = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n{\\fonttbl";
  for (int i = 0; i < fonts_.size(); ++i)
    d += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset204 " + Escaped(fonts_[i]) + ";}";
  d += "}\n";
  for (const Paragraph& p : paragraphs_) {
    d += "\\pard\\plain\\f" + QByteArray::number(p.Font) + "\\fs" + QByteArray::number(p.Points * 2) + ' ' +
         Escaped(p.Text) + "\\par\n";
  }
  d += "}\n";
  return d;
}

#pragma once
// A small RTF writer: paragraphs of plain text, each in one font and size. Enough for the
// working-time document; readers that know RTF 1.x open it.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class TRtfWriter {
 public:
  explicit TRtfWriter(QString defaultFont = QStringLiteral("Times New Roman"), int defaultPoints = 10);
  void AddParagraph(const QString& text, const QString& font = QString(), int points = 0);
  // The whole document; characters beyond ASCII as \uN? escapes.
  QByteArray Document() const;

 private:
  struct Paragraph {
    QString Text;
    int Font;
    int Points;
  };
  int FontIndex(const QString& font);
  QStringList fonts_;
  int defaultPoints_;
  std::vector<Paragraph> paragraphs_;
};

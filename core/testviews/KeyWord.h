#pragma once
// The key word typed on the main window that opens the test transmitter. A character that is
// not the next one of the word empties what was typed (it does not start a new attempt).
#include <QString>

class TKeyWord {
 public:
  explicit TKeyWord(QString word) : word_(std::move(word)) {}
  // True when this character completes the word (what was typed is emptied then).
  bool Feed(QChar c);
  const QString& Typed() const { return typed_; }
  const QString& Word() const { return word_; }

 private:
  QString word_, typed_;
};

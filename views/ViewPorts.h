#pragma once
// What the viewing and reporting windows need from units built elsewhere: the e-mail writer
// and the card editor. The composition root plugs in the real ones.
#include <QString>

class IMailWriter {
 public:
  virtual ~IMailWriter() = default;
  // Writes a new message; returns an error text, empty on success.
  virtual QString SendMail(const QString& address, const QString& subject, const QString& text) = 0;
};

class ICardEditor {
 public:
  virtual ~ICardEditor() = default;
  // Opens the card of Cards[index] in the card editor, read-only or for editing.
  virtual void OpenCard(int index, bool readOnly) = 0;
};

#pragma once
// Texts of SMS from the maker's GSM transmitters and USSD balance answers.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "core/records/Card.h"

struct TDeviceText {
  bool Read = false;   // an object number was found (the parse went on to the phrases)
  int32_t Object = 0;
  int32_t Event = -1;  // -1: no phrase matched
  int32_t Value = 0;   // the number after "=", else 0
};

// Event code of the first phrase of table A in text, -1 when none occurs.
int32_t PhraseTableA(const QString& text);
// Event code of the first phrase of table B (read with the number after it), -1 when none.
int32_t PhraseTableB(const QString& text);

// Parses a transmitter's text. "Раздел p ..." texts take the object from the first card
// whose GSMObjNum is the sender and whose Partition is p or 0.
TDeviceText ParseDeviceText(const QString& text, const QString& sender, const TCards& cards);

// A received SMS is taken as an event when a card with its object code exists whose
// GSMObjNum is empty or the sender.
bool SenderMatchesObject(const TCards& cards, int32_t object, const QString& sender);

// The text of a "+CUSD:" answer collected from the modem, or "Ошибка приема баланса".
// The quoted part is UCS2 in hex digits when the answer's coding says so (or, without a
// coding field, when it is made of hex digits in groups of four); otherwise it is shown
// as it came (WIN1251).
QString DecodeBalance(const QByteArray& answer);

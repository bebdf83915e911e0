#pragma once
// An outgoing SMS as queued for the GSM modem.
#include <QString>
#include <cstdint>

#include "platform/clock/DateTime.h"

struct TSMS {
  QString Phone;         // "+" and digits, or digits
  QString Text;
  int32_t Operator = 0;  // 0 for messages made by the event processor
  TDateTime Time = 0;    // when queued
  int32_t Reserved = 0;
};

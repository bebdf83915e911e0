#pragma once
// `devsim gsm`: runs the GSM modem emulator on a pty and plays its scenario actions.
#include <QStringList>

namespace devsim {

// Actions, one a line or separated by ";":
//   sms NUMBER TEXT...     store a received SMS (SMS-DELIVER) for the next AT+CMGL
//   smspdu HEX             store a PDU as given
//   ring NUMBER            send RING; AT^SCNI / AT+CLCC then name NUMBER
//   tones KEYS WAVPATH     write the DTMF keys of the next call to WAVPATH (',' = 1.5 s pause)
//   ussd TEXT...           the +CUSD line answered to ATD...;
//   silent on|off          answer nothing / answer again
//   noprompt on|off        AT+CMGS without ">"
//   delfail on|off         AT+CMGD answers ERROR
//   nuls N                 send N NUL bytes
//   wait SECONDS
//   await COMMAND [SECONDS] until the console has sent a command beginning with COMMAND
// Returns false with a message naming the line on a malformed action.
bool ParseGsmActions(const QString& text, QStringList* actions, QString* error);

// Args after "gsm": [--scenario FILE] [--do "ACTIONS"] [--link PATH] [--exit].
// Prints "gsm PATH", then "sent PDU" for every SMS the console sends and "command TEXT"
// for every command line.
int RunGsmModem(const QStringList& args);

}  // namespace devsim

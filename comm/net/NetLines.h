#pragma once
// Text rules of the console network: addresses, the checks of a new receiving console and of
// the listening side, the line this console sends, and the checks of a received line.
// Plain functions without sockets, so every rule runs in tests as a table.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "core/records/DeviceMsg.h"
#include "platform/clock/DateTime.h"

namespace net {

constexpr int kMaxPeers = 8;          // rows of the table of receiving consoles
constexpr int kMaxNameLength = 50;    // width of NETLIST.NetName
constexpr int kNetChannel = kChannelNetwork;
inline const QString kUspdName = QStringLiteral("УСПД");

// At least three dots, the first three become commas; no further dot, "$", "+" or blank;
// exactly 4 comma-text fields, each of at most 3 characters and an integer 0..255.
bool IsValidIPv4(const QString& text);

// Letters and digits of a password: digits, Latin letters and the WIN1251 letters 192..255.
bool IsPasswordChar(QChar c);

// One row of the table of receiving consoles as typed in the dialog.
struct TPeerEntry {
  QString Name, Address, Port, Password;
  bool On = true;
};
// The checks of a new row in their order; empty when the row may be added.
QString CheckNewPeer(const QStringList& names, const QStringList& addresses, const TPeerEntry& e);

// The checks of the listening side; empty when it may start. portError is set when the port is
// the fault (the caller then unticks the server check box).
QString CheckServerSettings(const QString& address, const QString& port, const QString& password,
                            bool* portError = nullptr);

// Autotest object: empty when the text is 0 or 1001..32500, else the message (the field then
// becomes "0").
QString CheckAutoTestObject(const QString& text);
// The autotest period is never below 70 seconds while the autotest is on; true when raised.
constexpr int kMinAutoTestPeriod = 70;
bool ClampAutoTestPeriod(bool on, int32_t* seconds);
inline const QString kAutoTestPeriodMessage = QStringLiteral("Минимальный период автотеста = 1 мин. 10 сек.");

// "object,code,dd.MM.yyyy H:mm:ss,password"
QString FormatNetLine(int32_t object, int32_t code, TDateTime time, const QString& password);

// Received lines of 5 and 8 fields are echoed back unchanged.
bool NeedsEcho(const QString& line);

// The result of checking one received line.
struct TNetLineCheck {
  QString Error;           // the archive text of the failing check ("Ошибка ...: "); empty: good
  TDeviceMsgs Events;      // what to deliver (one, or two for an 8-field line with flag "P")
  bool ForwardRaw = false; // an 8-field line: forward it unchanged to the console "УСПД"
};

struct TNetCheckContext {
  QString ServerPassword;        // Password_Srv
  bool PeerMayOmitPassword = false;  // the sender is one of the peers allowed without password
  TDateTime Now = 0;
};

// Checks one received line and builds its events. Lines of 6 and 8 fields carry no password:
// while a server password is set they are taken only from the allowed peers.
TNetLineCheck CheckNetLine(const QString& line, const TNetCheckContext& ctx);

// The archive line of a refused received line: time, blank, check text, the line in double
// quotes with its password field masked.
QString RefusedLineText(TDateTime now, const QString& error, const QString& line);
// The line with its password field (the last one of a line that is not 6 or 8 fields) masked.
QString MaskPassword(const QString& line);

}  // namespace net

#pragma once
// The one-line text of an event and its small text helpers.
#include <QChar>
#include <QString>
#include <cstdint>

#include "core/records/Catalogue.h"
#include "core/records/DeviceMsg.h"

class TCoreContext;

QString PadLeft(const QString& text, int width, QChar ch);
QString PadRight(const QString& text, int width, QChar ch);
// Surname of the loaded operator with that id; empty when none.
QString OperatorName(const TOpers& opers, int32_t id);

// Object naming in the line: 0 air code, 1 card name, 2 internal number.
enum : int { kNameByCode = 0, kNameByName = 1, kNameByNumber = 2 };

// deviceStyle adds the level and the path (receiver lines); noCoords suppresses the
// "X=" text of a position's second half; showStartCode adds " СК ".
// Cards, operators, event names and the waiting position halves come from the context.
void FormatMsgLine(const TCoreContext& ctx, const TDeviceMsg& m, bool deviceStyle, int naming,
                   QString& text, bool noCoords, bool showStartCode);
QString FormatMsgLine(const TCoreContext& ctx, const TDeviceMsg& m, bool deviceStyle, int naming,
                      bool noCoords, bool showStartCode);

#pragma once
// Card lookup and the event-code classifiers.
#include <QString>
#include <cstdint>

#include "core/records/Card.h"
#include "core/records/EventTypes.h"

// Index of the card for an object code, or -1. An exact start-code match beats a
// card with start code 0 (or an event without one); on equal codes the later card wins.
// A scan of the array; the console's cards are searched through the index of its core context.
int FindCard(const TCards& cards, int32_t objCode);
// The plain scan, the reference for the index.
int FindCardScan(const TCards& cards, int32_t objCode);

bool IsDeviceCode(int32_t code);   // 0..255
bool IsUserEvent(int32_t code);    // made by a user (below -2)
int32_t GetMsgType(const TEventTypes& types, int32_t code);  // 0 outside -11..300
bool IsEventActive(const TEventTypes& types, int32_t code);  // always true outside 0..255
bool IsReportable(int32_t code);   // 1..87, 89..254: notices and alarm cards
bool IsShownCode(int32_t code);    // everything but 0 and 88: message list and printer
bool RepeatAllowed(const TEventTypes& types, int32_t code);  // Duplicate; false outside -11..300
int32_t GetMsgZone(const TEventTypes& types, int32_t code);  // 0 outside -11..300
QString GetMsgName(const TEventTypes& types, int32_t code);  // empty outside -11..300

// Colour of a line in the message list.
enum class TMsgColor { Black, Green, Red };
TMsgColor GetMsgColor(const TEventTypes& types, int32_t code);
// 0xRRGGBB of the colour: black 0,0,0; green 0,128,0; red 255,0,0.
uint32_t MsgColorRgb(TMsgColor color);

// Sets the texts of the program's own event codes; called after the event types are loaded.
void SetInternalEventTexts(TEventTypes& types);

#pragma once
// Small catalogue records loaded from the database and the lists that hold them.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "platform/clock/DateTime.h"

struct TZone {
  int32_t ObjectId = 0;  // filled only by the start-up cache
  int32_t Id = 0;        // zone number
  QString Name;
  QString Notes;
  QString Lock;    // text for closing
  QString Unlock;  // text for opening
  bool Active = false;
  int32_t Status = 0;
};
using TZones = std::vector<TZone>;

struct TRoleSMS {
  QString Phone;
  int32_t MsgGroup = 0;
  int32_t ObjId = 0;  // filled only by the start-up cache
};
using TRoleSMSs = std::vector<TRoleSMS>;

struct TOpeningEntry {  // start-up cache only
  int32_t ObjectId = 0;
  int32_t DayOfWeek = 0;
  TDateTime Since = 0;
  TDateTime Till = 0;
};
using TOpeningEntries = std::vector<TOpeningEntry>;

struct TVPage {
  int32_t Id = 0;
  QString Caption;
  bool IsActive = true;
};
using TVPages = std::vector<TVPage>;

struct TOper {
  QString Surname;
  int32_t Id = 0;
};
using TOpers = std::vector<TOper>;

struct TMsgGroup {
  std::vector<int32_t> Items;  // event codes
  QString Name;
  int32_t Id = 0;
};
using TMsgGroups = std::vector<TMsgGroup>;

// Whether the message group with that id lets the event code through: true when no group has
// that id, otherwise whether the last group with that id lists the code.
bool GroupContains(const TMsgGroups& groups, int32_t groupId, int32_t code);

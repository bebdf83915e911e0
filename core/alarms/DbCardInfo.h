#pragma once
// The object's descriptive record for the alarm card, read from the database (GetCardInfo).
#include "core/alarms/AlarmPorts.h"

class TDbCardInfoSource : public ICardInfoSource {
 public:
  TAlarmCardInfo ReadCardInfo(int32_t objectId) override;
};

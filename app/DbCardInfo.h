#pragma once
// The alarm cards' descriptive record of an object, read from the database (GetCardInfo).
#include "core/alarms/AlarmPorts.h"

class TMainDM;

class TDbCardInfoSource : public ICardInfoSource {
 public:
  explicit TDbCardInfoSource(TMainDM& dm) : dm_(dm) {}
  TAlarmCardInfo ReadCardInfo(int32_t objectId) override;

 private:
  TMainDM& dm_;
};

#include "app/DbCardInfo.h"

#include "data/catalogues/Catalogues.h"

TAlarmCardInfo TDbCardInfoSource::ReadCardInfo(int32_t objectId) {
  const TCardInfo info = GetCardInfo(dm_, objectId, false);  // errors are logged there; empty record
  return {info.Address, info.MOL, info.Notes, info.MainWay};
}

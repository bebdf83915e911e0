#include "data/objectlog/DbPorts.h"

#include "data/catalogues/Catalogues.h"
#include "data/db/MainData.h"
#include "data/objectlog/ObjectLog.h"

void TDbObjectLog::WriteObjectLog(const TDeviceMsg& m, bool withOper, bool withObject) {
  ::WriteObjectLog(dm_, m, withOper, withObject);
}

void TDbObjectLog::LogProgramEvent(int32_t code, TDateTime time) { ::LogProgramEvent(dm_, code, time); }

void TDbCardStore::StoreCardStatus(int32_t id, int32_t storedStatus) {
  ::StoreCardStatus(dm_, id, storedStatus);
}

void TDbCardStore::SetCardPosition(int32_t id, const QString& x, const QString& y) {
  ::SetCardPosition(dm_, id, x, y);
}

bool TDbRetransmitterFilter::CheckRetransmitter(int no) { return dm_.CheckRetransmitter(no); }

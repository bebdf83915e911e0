#include "data/objectlog/DbPorts.h"

#include "data/catalogues/Catalogues.h"
#include "data/db/MainData.h"
#include "data/objectlog/ObjectLog.h"

void TDbObjectLog::WriteObjectLog(const TDeviceMsg& m, bool withOper, bool withObject) {
  ::WriteObjectLog(m, withOper, withObject);
}

void TDbObjectLog::LogProgramEvent(int32_t code, TDateTime time) { ::LogProgramEvent(code, time); }

void TDbCardStore::StoreCardStatus(int32_t id, int32_t storedStatus) { ::StoreCardStatus(id, storedStatus); }

void TDbCardStore::SetCardPosition(int32_t id, const QString& x, const QString& y) {
  ::SetCardPosition(id, x, y);
}

bool TDbRetransmitterFilter::CheckRetransmitter(int no) {
  TMainDM* dm = MainDM();
  return dm ? dm->CheckRetransmitter(no) : true;
}

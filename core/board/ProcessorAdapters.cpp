#include "core/board/ProcessorAdapters.h"

#include "core/processor/EventProcessor.h"

void TProcessorCardPorts::SetCardStatus(int cardIndex, int status) {
  processor_.SetCardStatus(cardIndex, status);
}

void TProcessorCardPorts::LogOperatorEvent(int32_t operId, int32_t msgCode, int32_t objCode,
                                           TDateTime when) {
  TDeviceMsg m;
  m.MsgDate = when;
  m.ObjCode = objCode;
  m.MsgCode = msgCode;
  m.OperId = operId;
  processor_.Ports().ObjectLog->WriteObjectLog(m, true, true);
}

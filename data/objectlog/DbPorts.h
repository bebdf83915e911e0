#pragma once
// The event processor's object log, card store and retransmitter filter over the real database.
#include "core/processor/ProcessorPorts.h"

class TDbObjectLog : public IObjectLog {
 public:
  void WriteObjectLog(const TDeviceMsg& m, bool withOper, bool withObject) override;
  void LogProgramEvent(int32_t code, TDateTime time) override;
};

class TDbCardStore : public ICardStore {
 public:
  void StoreCardStatus(int32_t id, int32_t storedStatus) override;
  void SetCardPosition(int32_t id, const QString& x, const QString& y) override;
};

class TDbRetransmitterFilter : public IRetransmitterFilter {
 public:
  bool CheckRetransmitter(int no) override;
};

// The three of them, for TProcessorPorts.
struct TDbPorts {
  TDbObjectLog ObjectLog;
  TDbCardStore CardStore;
  TDbRetransmitterFilter Retransmitters;
  void PlugInto(TProcessorPorts& ports) {
    ports.ObjectLog = &ObjectLog;
    ports.CardStore = &CardStore;
    ports.Retransmitters = &Retransmitters;
  }
};

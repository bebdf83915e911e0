#pragma once
// The event processor's object log, card store and retransmitter filter over a data module.
#include "core/processor/ProcessorPorts.h"

class TMainDM;

class TDbObjectLog : public IObjectLog {
 public:
  explicit TDbObjectLog(TMainDM& dm) : dm_(dm) {}
  void WriteObjectLog(const TDeviceMsg& m, bool withOper, bool withObject) override;
  void LogProgramEvent(int32_t code, TDateTime time) override;

 private:
  TMainDM& dm_;
};

class TDbCardStore : public ICardStore {
 public:
  explicit TDbCardStore(TMainDM& dm) : dm_(dm) {}
  void StoreCardStatus(int32_t id, int32_t storedStatus) override;
  void SetCardPosition(int32_t id, const QString& x, const QString& y) override;

 private:
  TMainDM& dm_;
};

class TDbRetransmitterFilter : public IRetransmitterFilter {
 public:
  explicit TDbRetransmitterFilter(TMainDM& dm) : dm_(dm) {}
  bool CheckRetransmitter(int no) override;

 private:
  TMainDM& dm_;
};

// The three of them, for TProcessorPorts.
struct TDbPorts {
  explicit TDbPorts(TMainDM& dm) : ObjectLog(dm), CardStore(dm), Retransmitters(dm) {}
  TDbObjectLog ObjectLog;
  TDbCardStore CardStore;
  TDbRetransmitterFilter Retransmitters;
  void PlugInto(TProcessorPorts& ports) {
    ports.ObjectLog = &ObjectLog;
    ports.CardStore = &CardStore;
    ports.Retransmitters = &Retransmitters;
  }
};

#pragma once
// The test transmitter: injects any transmitter event for any object as if it had come over
// the network.
#include <QStringList>
#include <functional>

#include "core/records/DeviceMsg.h"

class TTestTransmitter {
 public:
  static constexpr int kMinObject = 1001, kMaxObject = 32500;
  using TSink = std::function<void(const TDeviceMsg&)>;
  // showLine: the receiver line (network archive, current-receiver window); accept: the intake.
  TTestTransmitter(TSink showLine, TSink accept)
      : showLine_(std::move(showLine)), accept_(std::move(accept)) {}

  // The 255 event texts in code order.
  static QStringList EventTexts();

  int ObjectCode() const { return object_; }
  // False (nothing changes) outside 1001..32500.
  bool SetObjectCode(int code);
  int SelectedCode() const { return code_; }
  bool SelectCode(int code);  // 0..254
  // Builds the record (now, level 0, heard directly, network channel) and hands it on.
  void Send();
  const TDeviceMsg& Record() const { return record_; }

 private:
  TSink showLine_, accept_;
  int object_ = kMinObject;
  int code_ = 0;
  TDeviceMsg record_;  // one record kept and reused
};

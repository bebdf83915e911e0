#include "core/testviews/TestTransmitter.h"

#include "core/records/TransmitterTexts.h"
#include "platform/clock/Clock.h"

QStringList TTestTransmitter::EventTexts() {
  QStringList out;
  for (int i = 0; i < kTransmitterTextCount; ++i) out << TransmitterText(i);
  return out;
}

bool TTestTransmitter::SetObjectCode(int code) {
  if (code < kMinObject || code > kMaxObject) return false;
  object_ = code;
  return true;
}

bool TTestTransmitter::SelectCode(int code) {
  if (code < 0 || code >= kTransmitterTextCount) return false;
  code_ = code;
  return true;
}

void TTestTransmitter::Send() {
  record_.ObjCode = object_;
  record_.MsgCode = code_;
  record_.MsgDate = Now();
  record_.Level = 0;
  record_.Direct = 1;
  record_.Channel = kChannelNetwork;
  if (showLine_) showLine_(record_);
  if (accept_) accept_(record_);
}

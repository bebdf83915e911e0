#include "comm/panels/PanelFrameAssembler.h"

bool TPanelFrameAssembler::Add(uint8_t byte, TDateTime now) {
  if (seen_ && now - last_ > kGap) count_ = 0;
  seen_ = true;
  last_ = now;
  frame_[size_t(count_)] = byte;
  if (++count_ < 3) return false;
  count_ = 0;
  return true;
}

bool PanelAcknowledgement(const TPanelFrameAssembler::TFrame& f, std::array<uint8_t, 2>* ack) {
  if (f[2] != 0) return false;
  if (f[1] >= 65 && f[1] <= 80) *ack = {f[0], 1};
  else if (f[1] >= 33 && f[1] <= 48) *ack = {f[0], 0};
  else return false;
  return true;
}

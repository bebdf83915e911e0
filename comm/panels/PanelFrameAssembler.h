#pragma once
// Collects the 3-byte frames of the control-panel line: panel number, event code, partition.
// A pause of more than 0.5 s between two bytes drops a partial frame and starts a new one
// with the late byte. Plain C++ (fuzzing).
#include <array>
#include <cstdint>

#include "platform/clock/DateTime.h"

class TPanelFrameAssembler {
 public:
  static constexpr double kGap = 0.5 * dt::kSecond;
  using TFrame = std::array<uint8_t, 3>;

  // One byte received at `now`; true when it completes a frame (then in Frame()).
  bool Add(uint8_t byte, TDateTime now);
  const TFrame& Frame() const { return frame_; }
  int Count() const { return count_; }

 private:
  TFrame frame_{};
  int count_ = 0;
  TDateTime last_ = 0;
  bool seen_ = false;
};

// Acknowledgement of a frame: arming (65..80) answered [panel, 1], disarming (33..48) [panel, 0],
// both only for a panel's first partition (wire value 0). False when no answer is due.
bool PanelAcknowledgement(const TPanelFrameAssembler::TFrame& f, std::array<uint8_t, 2>* ack);

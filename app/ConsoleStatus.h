#pragma once
// Status bar sources of the paths that exist now: the main receiver and the sound-card
// decoder. The GSM modem, control panels, USB receivers and direct calls keep the
// defaults (not set up) until their subsystems override them here.
#include "core/board/StatusBarTexts.h"

class TReceivers;

class TConsoleStatusSources : public TStatusSources {
 public:
  explicit TConsoleStatusSources(const TReceivers& receivers) : receivers_(receivers) {}
  QString ReceiverPort() const override;
  bool RecvSeen() const override;
  TDateTime LastRecvTime() const override;
  bool VirtaOpen() const override;
  TDateTime LastVirtaTime() const override;

 private:
  const TReceivers& receivers_;
};

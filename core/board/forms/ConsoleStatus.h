#pragma once
// Status bar sources of the paths that exist now: the main receiver and the sound-card
// decoder. The GSM modem, control panels, USB receivers and direct calls keep the
// defaults (not set up) until their issues override them here.
#include "core/board/StatusBarTexts.h"

class TConsoleStatusSources : public TStatusSources {
 public:
  QString ReceiverPort() const override;
  bool RecvSeen() const override;
  TDateTime LastRecvTime() const override;
  bool VirtaOpen() const override;
  TDateTime LastVirtaTime() const override;
};

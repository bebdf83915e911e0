#pragma once
// Status bar sources of the paths that exist now: the main receiver and the sound-card
// decoder. The GSM modem, control panels, USB receivers and direct calls keep the
// defaults (not set up) until their subsystems override them here.
#include "core/board/StatusBarTexts.h"

class TReceivers;
class TPanels;
class TUsbReceivers;

class TConsoleStatusSources : public TStatusSources {
 public:
  explicit TConsoleStatusSources(const TReceivers& receivers) : receivers_(receivers) {}
  QString ReceiverPort() const override;
  bool RecvSeen() const override;
  TDateTime LastRecvTime() const override;
  bool VirtaOpen() const override;
  TDateTime LastVirtaTime() const override;
  QString PanelsPort() const override;
  TDateTime PanelsLastMsgTime() const override;
  bool UsbWindowExists() const override { return usb_ != nullptr; }
  int UsbOpenCount() const override;
  void SetPanels(const TPanels* panels) { panels_ = panels; }
  void SetUsb(const TUsbReceivers* usb) { usb_ = usb; }

 private:
  const TReceivers& receivers_;
  const TPanels* panels_ = nullptr;
  const TUsbReceivers* usb_ = nullptr;
};

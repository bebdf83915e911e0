#pragma once
// Status bar sources of the console's paths: the main receiver, the sound-card decoder, the
// control panels, the USB receivers, the GSM modem and the direct-call modem.
#include "core/board/StatusBarTexts.h"

class TReceivers;
class TVirta150;
class TPanels;
class TUsbReceivers;
class TCommWiring;

class TConsoleStatusSources : public TStatusSources {
 public:
  TConsoleStatusSources(const TReceivers& receivers, const TVirta150& virta) : receivers_(receivers), virta_(virta) {}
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
  bool GsmPortOpen() const override;
  QString GsmPortName() const override;
  bool GsmAnswers() const override;
  QString GsmCallStatus() const override;
  int DecreaseGsmGrace() override;
  QString DirCallPort() const override;
  void SetComm(TCommWiring* comm) { comm_ = comm; }

 private:
  const TReceivers& receivers_;
  const TVirta150& virta_;
  const TPanels* panels_ = nullptr;
  const TUsbReceivers* usb_ = nullptr;
  TCommWiring* comm_ = nullptr;
};

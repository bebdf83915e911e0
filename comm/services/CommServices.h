#pragma once
// The supervision tick's turns of the communication services: the GSM modem's poll and
// hang-up, the direct-call service's restart and caller numbers, and e-mail forwarding.
// Any service may be absent (null).
#include <functional>

#include "comm/dircall/DirCallProcess.h"
#include "comm/gsm/GsmModem.h"
#include "comm/mail/MailDrop.h"
#include "core/settings/Settings.h"
#include "core/supervision/Supervision.h"

class TCommServices : public ISupervisionServices {
 public:
  // paramsDialogShown: the direct-call port is not restarted while the parameters dialog is open.
  TCommServices(const TSettings& settings, TGsmModem* modem, TDirectCall* dirCall, TMailDrop* mail,
                std::function<bool()> paramsDialogShown = {})
      : settings_(settings), modem_(modem), dirCall_(dirCall), mail_(mail),
        paramsDialogShown_(std::move(paramsDialogShown)) {}

  void MailStep() override {
    if (mail_) mail_->FlushForward();
  }
  void GsmPoll() override {
    if (modem_) modem_->ModemTick();
  }
  bool GsmListeningForDigits() const override { return modem_ && modem_->ListeningForTones(); }
  void GsmSwitchToSecondListening() override {
    if (modem_) modem_->ToCallState();
  }
  void GsmHangUp() override {
    if (modem_) modem_->HangUp();
  }
  void CheckDirCallPort() override;
  bool TakeCallerNumber(QString* number) override {
    return dirCall_ && dirCall_->TakeCallerNumber(number);
  }

 private:
  const TSettings& settings_;
  TGsmModem* modem_;
  TDirectCall* dirCall_;
  TMailDrop* mail_;
  std::function<bool()> paramsDialogShown_;
};

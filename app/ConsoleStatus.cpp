#include "app/ConsoleStatus.h"

#include "app/CommWiring.h"

#include "comm/panels/Panels.h"
#include "comm/usb/UsbReceivers.h"

#include "core/receivers/Receivers.h"
#include "core/virta/Virta150.h"

QString TConsoleStatusSources::ReceiverPort() const { return receivers_.ReceiverPort(); }
bool TConsoleStatusSources::RecvSeen() const { return receivers_.RecvSeen; }
TDateTime TConsoleStatusSources::LastRecvTime() const { return receivers_.LastRecvTime; }
bool TConsoleStatusSources::VirtaOpen() const { return virta_.IsOpen(); }
TDateTime TConsoleStatusSources::LastVirtaTime() const { return receivers_.LastVirtaTime; }

QString TConsoleStatusSources::PanelsPort() const { return panels_ ? panels_->PanelsPortInUse() : QString(); }
TDateTime TConsoleStatusSources::PanelsLastMsgTime() const { return panels_ ? panels_->LastPanelFrameTime : 0; }
int TConsoleStatusSources::UsbOpenCount() const { return usb_ ? int(usb_->ReceiverCount) : 0; }

bool TConsoleStatusSources::GsmPortOpen() const { return comm_ && comm_->GsmPortOpen(); }
QString TConsoleStatusSources::GsmPortName() const { return comm_ ? comm_->GsmPortName() : QString(); }
bool TConsoleStatusSources::GsmAnswers() const { return comm_ && comm_->GsmAnswers(); }
QString TConsoleStatusSources::GsmCallStatus() const { return comm_ ? comm_->GsmCallStatus() : QString(); }
int TConsoleStatusSources::DecreaseGsmGrace() { return comm_ ? comm_->DecreaseGsmGrace() : 0; }
QString TConsoleStatusSources::DirCallPort() const { return comm_ ? comm_->DirCallPort() : QString(); }

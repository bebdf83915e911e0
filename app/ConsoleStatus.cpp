#include "app/ConsoleStatus.h"

#include "comm/panels/Panels.h"
#include "comm/usb/UsbReceivers.h"

#include "core/receivers/Receivers.h"
#include "core/virta/Virta150.h"

QString TConsoleStatusSources::ReceiverPort() const { return receivers_.ReceiverPort(); }
bool TConsoleStatusSources::RecvSeen() const { return receivers_.RecvSeen; }
TDateTime TConsoleStatusSources::LastRecvTime() const { return receivers_.LastRecvTime; }
bool TConsoleStatusSources::VirtaOpen() const { return Virta150_IsOpen(); }
TDateTime TConsoleStatusSources::LastVirtaTime() const { return receivers_.LastVirtaTime; }

QString TConsoleStatusSources::PanelsPort() const { return panels_ ? panels_->PanelsPortInUse() : QString(); }
TDateTime TConsoleStatusSources::PanelsLastMsgTime() const { return panels_ ? panels_->LastPanelFrameTime : 0; }
int TConsoleStatusSources::UsbOpenCount() const { return usb_ ? int(usb_->ReceiverCount) : 0; }

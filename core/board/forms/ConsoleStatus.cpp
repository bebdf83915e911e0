#include "core/board/forms/ConsoleStatus.h"

#include "core/receivers/Receivers.h"
#include "core/virta/Virta150.h"

QString TConsoleStatusSources::ReceiverPort() const { return Receivers().ReceiverPort(); }
bool TConsoleStatusSources::RecvSeen() const { return Receivers().RecvSeen; }
TDateTime TConsoleStatusSources::LastRecvTime() const { return Receivers().LastRecvTime; }
bool TConsoleStatusSources::VirtaOpen() const { return Virta150_IsOpen(); }
TDateTime TConsoleStatusSources::LastVirtaTime() const { return Receivers().LastVirtaTime; }

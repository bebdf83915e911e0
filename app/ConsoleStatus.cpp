#include "app/ConsoleStatus.h"

#include "core/receivers/Receivers.h"
#include "core/virta/Virta150.h"

QString TConsoleStatusSources::ReceiverPort() const { return receivers_.ReceiverPort(); }
bool TConsoleStatusSources::RecvSeen() const { return receivers_.RecvSeen; }
TDateTime TConsoleStatusSources::LastRecvTime() const { return receivers_.LastRecvTime; }
bool TConsoleStatusSources::VirtaOpen() const { return Virta150_IsOpen(); }
TDateTime TConsoleStatusSources::LastVirtaTime() const { return receivers_.LastVirtaTime; }

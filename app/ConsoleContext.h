#pragma once
// The console context: everything one running console holds, owned by TConsole and handed by
// reference (a part of it, never the whole) to what uses it. Members are built in order:
// the core state first, then the data module over its settings, then the processor and the
// devices. Only the clock, the registered-message table and the signal pipe are process-wide.
//
// A device is an object here; a second device of a kind is a second object. A subsystem adds
// its device as a member (or a std::vector<std::unique_ptr<...>> when the number is set at
// start), constructed from the members above it, and plugs it in TConsole (app/Console.cpp).
#include <memory>

#include "comm/dc09/Dc09Intake.h"
#include "comm/dircall/DirCallProcess.h"
#include "comm/gsm/GsmModem.h"
#include "comm/mail/MailDrop.h"
#include "comm/net/NetConsoles.h"
#include "comm/panels/Panels.h"
#include "comm/usb/UsbReceivers.h"
#include "comm/usb/UsbTransport.h"
#include "core/archives/Archive.h"
#include "core/context/CoreContext.h"
#include "core/errors/ErrorSink.h"
#include "core/processor/EventProcessor.h"
#include "core/receivers/Receivers.h"
#include "core/virta/Virta150.h"
#include "data/db/MainData.h"
#include "data/operators/MainPassword.h"
#include "data/operators/Rights.h"
#include "platform/threads/ThreadHost.h"

class TConsoleContext {
 public:
  // programFolder: where every file of this console lives (absolute, no trailing slash).
  // threads: the host every thread of this console is started through; it outlives the context.
  TConsoleContext(QString programFolder, TThreadHost& threads);
  TConsoleContext(const TConsoleContext&) = delete;
  TConsoleContext& operator=(const TConsoleContext&) = delete;

  const QString ProgramFolder;
  TThreadHost& Threads;
  // Settings, cards and their index, catalogues, who is connected, pending journal.
  TCoreContext Core;
  // Failures the operator must see; the main window shows them.
  TErrorSink Errors;
  TArchiveWriter Archives{ProgramFolder};
  TLinePrinter Printer{Core.Settings.PrnPort};
  TMainDM Data{Core.Settings, ProgramFolder, Threads};
  TMainPassword ChiefPassword{Core.Settings};
  TOperControls Rights = MakeRights();
  TEventProcessor Processor{Core};

  // Devices.
  TReceivers Receivers{Core, Archives};  // main receiver and Contact ID receiver ports
  TVirta150 Virta{ProgramFolder};        // the sound-card decoder (opened at the first showing)
  // USB receivers: made at the first showing, once the "USB" section of "sirtan.ini" is read.
  std::unique_ptr<IUsbTransport> UsbTransport;
  std::unique_ptr<TUsbReceivers> Usb;
  // The control-panel line (made with its delivery by the console).
  std::unique_ptr<TPanels> Panels;
  // The GSM modem, the direct-call modem and the mail drop (made and stopped by TCommWiring).
  std::unique_ptr<TGsmModem> Modem;
  std::unique_ptr<TDirectCall> DirCall;
  std::unique_ptr<TMailDrop> Mail;
  // The console network: receiving consoles and the listening side (made with its wiring).
  std::unique_ptr<net::TNetConsoles> Net;
  // IP alarm reception (made with its wiring).
  std::unique_ptr<TDc09Intake> Ip;
};

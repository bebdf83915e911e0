#include "core/startup/Console.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QTextStream>
#include <algorithm>
#include <clocale>
#include <cstdio>

#include "core/alarms/AlarmAdapters.h"
#include "core/alarms/AlarmCards.h"
#include "core/alarms/DbCardInfo.h"
#include "core/alarms/SoundThreads.h"
#include "core/alarms/forms/DangerCard.h"
#include "core/archives/Archive.h"
#include "core/board/MessageList.h"
#include "core/board/forms/MainForm.h"
#include "core/processor/EventProcessor.h"
#include "core/receivers/Receivers.h"
#include "core/records/Catalogue.h"
#include "core/session/UserState.h"
#include "core/settings/Settings.h"
#include "core/startup/ToneDigitMachine.h"
#include "core/supervision/Supervision.h"
#include "core/virta/Virta150.h"
#include "data/catalogues/Catalogues.h"
#include "data/db/MainData.h"
#include "data/objectlog/DbPorts.h"
#include "data/objectlog/ObjectLog.h"
#include "data/operators/forms/OperatorWiring.h"
#include "data/operators/forms/PasswordDialog.h"
#include "data/settings/IniFile.h"
#include "data/settings/Params.h"
#include "platform/clock/Clock.h"
#include "platform/outside/OutsideMessageServer.h"
#include "platform/paths/ProgramFolder.h"
#include "platform/sound/AlsaSoundOutput.h"
#include "platform/winmsg/QtWindowTarget.h"
#include "platform/winmsg/WindowMessages.h"

namespace {

// The processor's board: the main window, and stdout when the console echoes its list.
class TEchoBoard : public IBoard {
 public:
  TEchoBoard(TMainForm*& form, const bool& echo) : form_(form), echo_(echo) {}
  void ShowInMemo(const TDeviceMsg& m) override {
    if (form_) form_->ShowInMemo(m);
    if (!echo_) return;
    echoList_.Clear();
    if (echoList_.Add(m)) {
      std::fputs(echoList_.Lines().back().Text.toUtf8().constData(), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
    }
  }
  void PaintCard(int cardIndex) override {
    if (form_) form_->PaintCard(cardIndex);
  }

 private:
  TMainForm*& form_;
  const bool& echo_;
  TMessageList echoList_ = MakeMainMessageList();
};

class TArchivesPort : public IArchives {
 public:
  void WriteArchive(const QString& text, int kind) override { ::WriteArchive(text, kind); }
};

class TPrinterPort : public IPrinter {
 public:
  void PrintLine(const QString& text) override { ::PrintLine(text); }
};

class TUserPort : public IUserState {
 public:
  bool UserLoggedIn() const override { return UserState().Connected(); }
};

// Paths whose subsystems are not part of this console yet: they take nothing and keep
// nothing (the in-memory ports of the tests would grow for the whole run).
class TQuietNetwork : public INetwork {
 public:
  void SendCardEvent(int, int32_t, int) override {}
};
class TQuietSms : public ISmsQueue {
 public:
  void EnqueueSms(const TSMS&) override {}
};
class TQuietNotices : public INotices {
 public:
  bool SendPagerNotice(const QString&, const QString&) override { return true; }
  bool SendEMailNotice(const QString&, const QString&) override { return true; }
  void ShowPagerRetry(const QString&, const QString&) override {}
};
class TQuietMailForward : public IMailForward {
 public:
  void ForwardEvent(int32_t, int32_t) override {}
};
class TQuietGsm : public IGsmWindow {
 public:
  void AddGsmLine(const QString&) override {}  // the processor archives the line itself
  void HangUpCall() override {}
};
class TNoMap : public IMap {
 public:
  bool MapEnabled() const override { return false; }
  bool TrackMode() const override { return false; }
  TMapArea Area() const override { return {}; }
  void RefreshMap(int) override {}
};

class TServices : public ISupervisionServices {
 public:
  void IndicatorTick() override { Receivers().IndicatorTick(); }
};

class TDataMessages : public IDataMessages {
 public:
  explicit TDataMessages(TConsole::TDialogs& d) : d_(d) {}
  void ShowMessageBox(TBoxKind kind, const QString& caption, const QString& text) override {
    if (kind == TBoxKind::Information) {
      if (d_.Information) d_.Information(text);
    } else if (d_.Error) {
      d_.Error(caption.isEmpty() ? text : caption + QStringLiteral(": ") + text);
    }
  }

 private:
  TConsole::TDialogs& d_;
};

}  // namespace

struct TConsole::TPorts {
  TPorts(TMainForm*& form, const bool& echo, TConsole::TDialogs& d) : Board(form, echo), Messages(d) {}
  TDbPorts Db;
  TDbCardInfoSource CardInfo;
  TEchoBoard Board;
  TArchivesPort Archives;
  TPrinterPort Printer;
  TUserPort User;
  TQuietNetwork Network;
  TQuietSms Sms;
  TQuietNotices Notices;
  TQuietMailForward Mail;
  TQuietGsm Gsm;
  TNoMap Map;
  TServices Services;
  TDataMessages Messages;
  std::unique_ptr<TSupervisionAlarms> SupervisionAlarms;
  std::unique_ptr<TOperatorPasswordAsker> Asker;
};

TConsole::TConsole() {
  Dialogs.Error = [this](const QString& t) { QMessageBox::critical(form_, QStringLiteral("Ошибка"), t); };
  Dialogs.Information = [this](const QString& t) {
    QMessageBox::information(form_, QStringLiteral("Информация"), t);
  };
  Dialogs.Confirm = [this](const QString& t) {
    return QMessageBox::question(form_, QStringLiteral("Подтверждение"), t, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  };
}

TConsole::~TConsole() {
  if (!closed_) FormClose();
  SetDataMessages(nullptr);
  Processor().setPorts(TProcessorPorts{});
  window_.reset();
  for (TDangerCard* w : cardWindows_) delete w;
  delete form_;
  form_ = nullptr;
}

uint32_t TConsole::MainWindowHandle() const { return window_ ? window_->handle() : 0; }

void TConsole::Create() {
  // Stored texts rely on "." as the decimal separator; dates use the fixed formats of dt::.
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());

  ports_ = std::make_unique<TPorts>(form_, EchoMessages, Dialogs);
  Processor().reset(Now());

  form_ = new TMainForm(Processor());
  form_->setWindowTitle(QStringLiteral("Сиртан 2.14"));
  form_->installEventFilter(this);
  operators_ = std::make_unique<TOperatorUnit>(form_, form_->StatusPanels[0]);
  ConnectOperatorMenus();

  dm_ = std::make_unique<TMainDM>();
  SetDataMessages(&ports_->Messages);

  const char* device = std::getenv("SIRTAN_SOUND_DEVICE");
  sound_ = std::make_unique<AlsaSoundOutput>(device && *device ? QString::fromLocal8Bit(device)
                                                               : QStringLiteral("default"));
  alarms_ = std::make_unique<TAlarmCards>(sound_.get());
  ports_->Asker = std::make_unique<TOperatorPasswordAsker>(
      [this](QString& text, const QString& prompt) {
        return AskPassword(text, prompt, form_);
      },
      &TOperatorUnit::IsChiefPassword, &TOperatorUnit::FindOperator);
  alarms_->SetObjectLog(&ports_->Db.ObjectLog);
  alarms_->SetCardInfoSource(&ports_->CardInfo);
  alarms_->SetPasswordAsker(ports_->Asker.get());
  ports_->SupervisionAlarms = std::make_unique<TSupervisionAlarms>(*alarms_);

  TProcessorPorts p;
  ports_->Db.PlugInto(p);
  p.AlarmCards = alarms_.get();
  p.Board = &ports_->Board;
  p.Archives = &ports_->Archives;
  p.Printer = &ports_->Printer;
  p.User = &ports_->User;
  p.Network = &ports_->Network;
  p.Sms = &ports_->Sms;
  p.Notices = &ports_->Notices;
  p.MailForward = &ports_->Mail;
  p.Gsm = &ports_->Gsm;
  p.Map = &ports_->Map;
  Processor().setPorts(p);
  Receivers().setIntake([](const TDeviceMsg& m) { Processor().AcceptEvent(m); });

  tones_ = std::make_unique<ToneDigitMachine>([](int32_t code) { Processor().OnCallEvent(code); });
  operators_->Session().UpdateUserMenus();
}

void TConsole::ConnectOperatorMenus() {
  // A wired item works from now on; the items that depend on who is connected are set again
  // by UpdateUserMenus at the end of the first showing.
  auto bind = [this](const char* name, void (TOperatorUnit::*handler)()) {
    if (QAction* a = form_->Action(QString::fromLatin1(name))) {
      connect(a, &QAction::triggered, this, [this, handler] { ((*operators_).*handler)(); });
      a->setEnabled(true);
    }
  };
  bind("ItemOperConnect", &TOperatorUnit::ItemOperConnectClick);
  bind("ItemChiefConnect", &TOperatorUnit::ItemChiefConnectClick);
  bind("ItemUserDisconnect", &TOperatorUnit::ItemUserDisconnectClick);
  bind("IChangeMainPsw", &TOperatorUnit::IChangeMainPswClick);
  bind("ItemEditOpers", &TOperatorUnit::ItemEditOpersClick);
  bind("IOperControls", &TOperatorUnit::IOperControlsClick);
}

void TConsole::Terminate(int code) {
  exitCode_ = code;
  closing_ = true;
  QMetaObject::invokeMethod(qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

void TConsole::FormShow() {
  if (!firstShow_) return;
  firstShow_ = false;

  // 1. File names and the ini file.
  ReadIniSettings(TIniFile(IniFilePath()));
  QString folderError;
  if (!CreateArchiveFolders(&folderError))
    WriteInternalLog(QStringLiteral("CreateArchiveFolders except ") + dt::formatTime(Now()) + u' ' + folderError);
  dm_->SetDatabaseNames();

  // 2. The database, the settings and the ports, -1, the catalogues.
  dm_->Hooks.OpenPorts = [] {
    Receivers().OpenReceiverPort(Settings().DevicePort);
    if (!Settings().ContactIdPort.isEmpty()) Receivers().OpenContactIdPort(Settings().ContactIdPort);
  };
  dm_->Hooks.LoadRights = &TOperatorUnit::LoadAtConnect;
  dm_->Hooks.Terminate = [this] { Terminate(0); };
  const int result = dm_->ConnectDatabase();
  if (result == 2) {
    const QString text = QStringLiteral("Невозможно подключиться к серверу. Попробуйте перезапустить программу");
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    if (Dialogs.Error) Dialogs.Error(text);
    Terminate(1);
    return;
  }
  if (result == 0) return;

  // 3. Cards, board, recent state.
  try {
    Cards = LoadCards();
    CardsChanged();
  } catch (const std::exception& e) {
    DataLog(ExceptText(QStringLiteral("LoadCards"), QString::fromUtf8(e.what())));
  }
  form_->BuildPages();
  form_->CreateCardPanels(0);
  RestoreFromLog();

  // 4. The message list of the last run.
  LoadLastMessages();

  // 5. Supervision, registered messages and the hook.
  supervision_ = std::make_unique<TSupervision>(
      Processor(), Cards, TSupervisionPorts{ports_->SupervisionAlarms.get(), form_, &ports_->Services});
  TSupervisionTimer* timer = form_->AttachSupervision(*supervision_);
  timer->OnError = [](const QString& t) { WriteInternalLog(t); };
  timer->start();
  TMessageHookTargets t;
  t.Processor = &Processor();
  t.Tones = tones_.get();
  t.ToneDigitTime = [this](TDateTime now) {
    if (supervision_) supervision_->LastToneDigitTime = now;
  };
  t.VirtaEvent = [](uintptr_t p1, intptr_t p2) { Receivers().OnVirtaEvent(p1, p2); };
  t.VirtaLevel = [this](int level) {
    virtaLevel_ = level;
    if (auto c = VirtaLevelColor(level)) virtaLevelColor_ = *c;
  };
  hook_ = std::make_unique<TMessageHook>(TRegisteredMessages::Register(), std::move(t));
  window_ = std::make_unique<QtWindowTarget>(form_, [this](uint32_t msg, uintptr_t w, intptr_t l) -> intptr_t {
    MessageHook(msg, w, l);
    return 0;
  });

  // 6. The alarm card windows and their sounds.
  cardWindows_ = CreateCardWindows(*alarms_);
  StartSoundThreads();

  // 8. The sound-card decoder.
  if (Settings().VirtaStartCode >= 0) {
    try {
      if (Virta150_Open(window_->handle(), Settings().VirtaStartCode) != 0) {
        if (Dialogs.Error) Dialogs.Error(QStringLiteral("Не удалось подключиться к звуковой карте"));
      } else {
        decoderOpen_ = true;
      }
    } catch (const std::exception& e) {
      if (Dialogs.Error)
        Dialogs.Error(QStringLiteral("Не удалось подключиться к звуковой карте: ") + QString::fromUtf8(e.what()));
    }
  }

  // Messages of outside programs ("WM_Modrin", "WM_ModemReceive").
  // A refused second start asks through it to bring this console to the front.
  outside_ = std::make_unique<OutsideMessageServer>(
      window_->handle(), OutsideMessageServer::DefaultNames() << QString::fromLatin1(kActivateMessage));
  activateMsg_ = RegisterWindowMessage(kActivateMessage);
  outside_->SetDiagnostics([](const QString& t) { WriteInternalLog(t); });
  QString error;
  if (!outside_->Listen(ProgramFolder(), &error))
    WriteInternalLog(QStringLiteral("Outside messages except ") + dt::formatTime(Now()) + u' ' + error);

  operators_->Session().UpdateUserMenus();
  form_->UpdateStatusBar();
  started_ = true;
}

void TConsole::RestoreFromLog() {
  const TDateTime now = Now();
  TDeviceMsgs records;
  try {
    ReadObjectLog(records, RestoreSince(now, GetMaxTimeOut()), now);
  } catch (const std::exception& e) {
    DataLog(ExceptText(QStringLiteral("RestoreFromLog"), QString::fromUtf8(e.what())));
  }
  RestoreFromRecords(Processor(), Cards, std::move(records));
}

void TConsole::LoadLastMessages() {
  const std::optional<QStringList> lines = LoadMessageList(LastMessagesFileName());
  if (!lines) return;
  // The list keeps at most its last kMaxLines lines anyway.
  const qsizetype first = std::max<qsizetype>(0, lines->size() - TMessageList::kMaxLines);
  for (qsizetype i = first; i < lines->size(); ++i) form_->AppendMemoLine((*lines)[i], Qt::black);
}

void TConsole::SaveLastMessages() {
  if (!form_ || !started_) return;  // a console that never started keeps the last list
  QStringList lines;
  for (const TMemoLine& l : form_->Messages().Lines()) lines << l.Text;
  QString error;
  if (!SaveMessageList(LastMessagesFileName(), lines, &error))
    WriteInternalLog(QStringLiteral("Save message list except ") + dt::formatTime(Now()) + u' ' + error);
}

bool TConsole::MessageHook(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg != 0 && msg == activateMsg_) {
    if (form_) {
      if (form_->isMinimized()) form_->showNormal();
      form_->raise();
      form_->activateWindow();
    }
    return true;
  }
  return hook_ && hook_->Dispatch(msg, wParam, lParam);
}

bool TConsole::CloseAs(int32_t operId) {
  TCloseActions a;
  a.DatabaseConnected = [this] { return dm_ && dm_->InternalDatabase.isOpen(); };
  a.LogProgramEnd = [](int32_t op) { return LogOperatorEvent(op, -2, std::nullopt, Now()); };
  a.Disconnect = [this] { dm_->Disconnect(); };
  return ::CloseAs(Processor(), a, operId);
}

bool TConsole::FormCloseQuery() {
  if (closing_) return true;
  if (Dialogs.Confirm && !Dialogs.Confirm(QStringLiteral("Вы уверены, что хотите закрыть программу?")))
    return false;
  const std::optional<int32_t> oper = operators_->Session().AuthoriseClose();
  if (!oper) return false;
  CloseAs(*oper);
  closing_ = true;
  return true;
}

void TConsole::FormClose() {
  if (closed_) return;
  closed_ = true;
  if (form_ && form_->Timer1) form_->Timer1->stop();
  SaveLastMessages();
  Virta150_Close();
  decoderOpen_ = false;
  if (outside_) outside_->Close();
  StopSoundThreads();
  Receivers().CloseReceiverPort();
  Receivers().CloseContactIdPort();
  // Whatever was logged after the end record (or on a path without it) is committed too.
  if (dm_ && dm_->InternalDatabase.isOpen()) dm_->Disconnect();
}

void TConsole::CloseWithoutAsking() {
  if (closed_) return;
  closing_ = true;
  CloseAs(UserState().Connected() ? UserState().OperId : 0);
  FormClose();
  if (form_) form_->close();
  QMetaObject::invokeMethod(qApp, [this] { QCoreApplication::exit(exitCode_); }, Qt::QueuedConnection);
}

void TConsole::StartSoundThreads() {
  if (scardThread_) return;
  scardThread_ = std::make_unique<TSCardSoundThread>(alarms_->Sound().Shared(), *sound_);
  speakerThread_ = std::make_unique<TDynamicSoundThread>(alarms_->Sound().Shared(), *sound_);
  scardThread_->Start();
  speakerThread_->Start();
}

void TConsole::StopSoundThreads() {
  if (scardThread_) scardThread_->Terminate();
  if (speakerThread_) speakerThread_->Terminate();
}

bool TConsole::eventFilter(QObject* watched, QEvent* event) {
  if (watched != form_) return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::Show && firstShow_) {
    // After the window is on screen, as the first showing of the original did.
    QMetaObject::invokeMethod(this, &TConsole::FormShow, Qt::QueuedConnection);
  } else if (event->type() == QEvent::Close) {
    if (!closing_ && !FormCloseQuery()) {
      event->ignore();
      return true;
    }
    FormClose();
    QMetaObject::invokeMethod(qApp, [this] { QCoreApplication::exit(exitCode_); }, Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}

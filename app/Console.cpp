#include "app/Console.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QStatusBar>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>

#include "app/AlarmWiring.h"
#include "app/CommWiring.h"
#include "app/ConsoleContext.h"
#include "app/ConsoleStatus.h"
#include "app/DbCardInfo.h"
#include "app/MapWiring.h"
#include "app/NetWiring.h"
#include "app/PanelsWiring.h"
#include "app/UsbWiring.h"
#include "app/WiringCheck.h"
#include "app/QtRussian.h"
#include "app/IpWiring.h"
#include "app/EditorsWiring.h"
#include "app/ViewsWiring.h"
#include "app/WindowFit.h"
#include "app/WindowPlacement.h"
#include "app/TestViewsWiring.h"
#include "core/alarms/AlarmAdapters.h"
#include "core/alarms/AlarmCards.h"
#include "core/alarms/SoundThreads.h"
#include "core/alarms/forms/DangerCard.h"
#include "core/archives/Archive.h"
#include "core/board/MessageList.h"
#include "core/board/StatusBarTexts.h"
#include "core/board/forms/MainForm.h"
#include "core/context/Version.h"
#include "core/processor/EventProcessor.h"
#include "core/processor/MemoryPorts.h"
#include "core/receivers/Receivers.h"
#include "core/records/Catalogue.h"
#include "core/session/UserState.h"
#include "core/settings/Settings.h"
#include "core/startup/ToneDigitMachine.h"
#include "core/supervision/Supervision.h"
#include "core/testviews/forms/TfVirtaLevel.h"
#include "core/virta/Virta150.h"
#include "data/catalogues/Catalogues.h"
#include "data/connect/ConnectDatabase.h"
#include "data/connect/DatabaseFailure.h"
#include "data/db/MainData.h"
#include "data/objectlog/DbPorts.h"
#include "core/records/Classify.h"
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
#include "views/map/forms/MapForm.h"
#include "views/map/forms/MapSubsystem.h"

namespace {

// The processor's board: the main window, and stdout when the console echoes its list.
class TEchoBoard : public IBoard {
 public:
  TEchoBoard(TMainForm*& form, const bool& echo, const TCoreContext& ctx)
      : form_(form), echo_(echo), echoList_(MakeMainMessageList(ctx)) {}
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
  TMessageList echoList_;
};

class TArchivesPort : public IArchives {
 public:
  explicit TArchivesPort(TArchiveWriter& archives) : archives_(archives) {}
  void WriteArchive(const QString& text, int kind) override { archives_.WriteArchive(text, kind); }

 private:
  TArchiveWriter& archives_;
};

class TPrinterPort : public IPrinter {
 public:
  explicit TPrinterPort(TLinePrinter& printer) : printer_(printer) {}
  void PrintLine(const QString& text) override { printer_.PrintLine(text); }

 private:
  TLinePrinter& printer_;
};

class TUserPort : public IUserState {
 public:
  explicit TUserPort(const TUserState& user) : user_(user) {}
  bool UserLoggedIn() const override { return user_.Connected(); }

 private:
  const TUserState& user_;
};

class TServices : public ISupervisionServices {
 public:
  explicit TServices(TReceivers& receivers) : receivers_(receivers) {}
  void IndicatorTick() override { receivers_.IndicatorTick(); }
  void CheckPanelsPort() override {
    if (CheckPanels) CheckPanels();
  }
  std::function<void()> CheckPanels;
  // The GSM modem, direct calls and mail forwarding.
  void MailStep() override { Comm->MailStep(); }
  void GsmPoll() override { Comm->GsmPoll(); }
  bool GsmListeningForDigits() const override { return Comm->GsmListeningForDigits(); }
  void GsmSwitchToSecondListening() override { Comm->GsmSwitchToSecondListening(); }
  void GsmHangUp() override { Comm->GsmHangUp(); }
  void CheckDirCallPort() override { Comm->CheckDirCallPort(); }
  bool TakeCallerNumber(QString* number) override { return Comm->TakeCallerNumber(number); }
  void RefreshMap() override { if (Map) Map->SupervisionRefresh(); }
  ISupervisionServices* Comm = &noComm_;
  TMapWiring* Map = nullptr;
  bool HasComm() const { return Comm != &noComm_; }

 private:
  TReceivers& receivers_;
  ISupervisionServices noComm_;
};

// The data layer's boxes: failures go to the error sink (queued, shown once while open);
// information is shown at once (only the start-up and operator commands give it).
class TDataMessages : public IDataMessages {
 public:
  TDataMessages(TConsole::TDialogs& d, IErrorSink& errors) : d_(d), errors_(errors) {}
  void ShowMessageBox(TBoxKind kind, const QString& caption, const QString& text) override {
    if (kind == TBoxKind::Information) {
      if (d_.Information) d_.Information(text);
    } else {
      errors_.ReportError(caption, text);
    }
  }

 private:
  TConsole::TDialogs& d_;
  IErrorSink& errors_;
};

}  // namespace

struct TConsole::TPorts {
  TPorts(TConsoleContext& ctx, TMainForm*& form, const bool& echo, TConsole::TDialogs& d)
      : Db(ctx.Data),
        CardInfo(ctx.Data),
        Board(form, echo, ctx.Core),
        Archives(ctx.Archives),
        Printer(ctx.Printer),
        User(ctx.Core.User),
        Services(ctx.Receivers),
        Messages(d, ctx.Errors),
        Status(ctx.Receivers, ctx.Virta) {}
  TDbPorts Db;
  TDbCardInfoSource CardInfo;
  TEchoBoard Board;
  TArchivesPort Archives;
  TPrinterPort Printer;
  TUserPort User;
  TServices Services;
  TDataMessages Messages;
  TConsoleStatusSources Status;
  std::unique_ptr<TSupervisionAlarms> SupervisionAlarms;
  std::unique_ptr<TOperatorPasswordAsker> Asker;
};

TConsole::TConsole(const QString& programFolder, TThreadHost* threads)
    : ownThreads_(threads ? nullptr : std::make_unique<TThreadHost>([](const QString& text) { WriteInternalLog(text); })),
      ctx_(std::make_unique<TConsoleContext>(programFolder, threads ? *threads : *ownThreads_)) {
  Dialogs.Error = [this](const QString& t) { QMessageBox::critical(form_, QStringLiteral("Ошибка"), t); };
  Dialogs.Information = [this](const QString& t) {
    QMessageBox::information(form_, QStringLiteral("Информация"), t);
  };
  Dialogs.Confirm = [this](const QString& t) {
    return QMessageBox::question(form_, QStringLiteral("Подтверждение"), t, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  };
  // Reports arrive from inside the event path; they are shown on a later turn of the loop.
  ctx_->Errors.OnQueued = [this] {
    QMetaObject::invokeMethod(this, &TConsole::ShowQueuedErrors, Qt::QueuedConnection);
  };
  // An open box follows its problem's repeats.
  ctx_->Errors.OnChanged = [this](int id) {
    if (!form_) return;
    if (auto* box = form_->findChild<QMessageBox*>(QStringLiteral("ErrorBox%1").arg(id), Qt::FindDirectChildrenOnly))
      box->setText(ctx_->Errors.BoxText(id));
  };
  // The repeat counts of the internal log, once a minute.
  auto* flush = new QTimer(this);
  flush->setInterval(60 * 1000);
  connect(flush, &QTimer::timeout, this, [this] { ctx_->Errors.FlushLog(); });
  flush->start();
}

void TConsole::ShowQueuedErrors() {
  while (std::optional<TErrorSink::TBox> box = ctx_->Errors.TakeNextBox()) {
    const int id = box->Id;
    auto closed = [this, id] { ctx_->Errors.Dismiss(id); };
    if (Dialogs.ShowError) {
      Dialogs.ShowError(box->Text, closed);
      continue;
    }
    // Not modal: the event loop goes on while the operator reads it.
    auto* b = new QMessageBox(QMessageBox::Critical, QStringLiteral("Ошибка"), box->Text, QMessageBox::Ok, form_);
    b->setObjectName(QStringLiteral("ErrorBox%1").arg(id));
    b->setAttribute(Qt::WA_DeleteOnClose);
    b->setModal(false);
    connect(b, &QMessageBox::finished, this, closed);
    if (alarmWiring_) alarmWiring_->KeepCardsAbove(*b);
    b->show();
  }
}

TConsole::~TConsole() {
  if (!closed_) FormClose();
  usb_.reset();
  panels_.reset();
  ctx_->Data.Messages = nullptr;
  ctx_->Errors.OnQueued = nullptr;
  ctx_->Processor.SetPorts(TProcessorPorts{});
  ctx_->Receivers.SetIntake(nullptr);
  window_.reset();
  if (alarms_) alarms_->SetPrinter(nullptr);
  alarmWiring_.reset();
  testViews_.reset();
  views_.reset();
  editors_.reset();
  delete form_;
  form_ = nullptr;
}

TMainDM* TConsole::DataModule() const { return &ctx_->Data; }

int TConsole::VirtaLevel() const {
  return testViews_ && testViews_->VirtaLevel() ? testViews_->VirtaLevel()->Level() : 0;
}

QColor TConsole::VirtaLevelBackground() const {
  return testViews_ && testViews_->VirtaLevel() ? testViews_->VirtaLevel()->Background() : QColor();
}

QAction* TConsole::RequireAction(const TMainForm& form, const QString& name) {
  QAction* a = form.Action(name);
  if (!a) throw std::logic_error("the main window has no menu item " + name.toStdString());
  return a;
}

uint32_t TConsole::MainWindowHandle() const { return window_ ? window_->Handle() : 0; }

void TConsole::Create() {
  // Stored texts rely on "." as the decimal separator; dates use the fixed formats of dt::.
  // Qt's dialogs, buttons and calendars speak Russian.
  std::setlocale(LC_NUMERIC, "C");
  TConsoleContext& c = *ctx_;
  QString noRussian;
  if (!UseQtRussian(&noRussian)) c.Errors.ReportError(QStringLiteral("Qt"), noRussian);
  TWindowFit::Install();

  ports_ = std::make_unique<TPorts>(c, form_, EchoMessages, Dialogs);
  c.Processor.Reset(Now());

  form_ = new TMainForm(c.Processor, c.Core);
  form_->InstructionFile = FolderPath(c.ProgramFolder, QStringLiteral("Инструкция.doc"));
  form_->setWindowTitle(VersionedTitle());
  form_->SetReceivers(&c.Receivers);
  form_->SetStatusSources(&ports_->Status);
  form_->installEventFilter(this);
  operators_ = std::make_unique<TOperatorUnit>(c.Data, c.Core, c.ChiefPassword, c.Rights, form_,
                                               form_->StatusPanels[0]);
  ConnectOperatorMenus();

  c.Data.Messages = &ports_->Messages;
  c.Data.Errors = &c.Errors;
  WireStore();

  const char* device = std::getenv("SIRTAN_SOUND_DEVICE");
  sound_ = std::make_unique<AlsaSoundOutput>(
      device && *device ? QString::fromLocal8Bit(device) : QStringLiteral("default"),
      QStringLiteral("default"), c.ProgramFolder);
  alarms_ = std::make_unique<TAlarmCards>(c.Core, sound_.get());
  // A sound device that fails: reported once, and shown beside the status panels until sound
  // works again.
  alarms_->Sound().SetErrorSink(&c.Errors);
  auto* soundPanel = new QLabel(form_->statusBar());
  soundPanel->setObjectName(QStringLiteral("SoundStatus"));
  soundPanel->setStyleSheet(QStringLiteral("color: red"));
  soundPanel->hide();
  form_->statusBar()->addPermanentWidget(soundPanel);
  alarms_->Sound().DeviceStateChanged = [this, soundPanel] {
    const QString text = SoundStatusText(alarms_->Sound().DeviceState());
    soundPanel->setText(text);
    soundPanel->setVisible(!text.isEmpty());
  };
  ports_->Asker = std::make_unique<TOperatorPasswordAsker>(
      [this](QString& text, const QString& prompt) {
        return AskPassword(text, prompt, form_);
      },
      [this](const QString& text) { return operators_->IsChiefPassword(text); },
      [this](const QString& code) { return operators_->FindOperator(code); });
  alarms_->SetObjectLog(&ports_->Db.ObjectLog);
  alarms_->SetCardInfoSource(&ports_->CardInfo);
  alarms_->SetPasswordAsker(ports_->Asker.get());
  // A queued card is shown on the loop's next turn once the console runs (the tick would take
  // up to half a second); several queued in one turn are shown together.
  alarms_->Queued = [this] {
    if (alarmShowQueued_) return;
    alarmShowQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          alarmShowQueued_ = false;
          if (alarms_ && supervision_) alarms_->ShowPendingCards();
        },
        Qt::QueuedConnection);
  };
  // SIRTAN_TRACE_ALARMS=1: each card shown writes its delay after the frame to the internal log.
  if (qEnvironmentVariableIntValue("SIRTAN_TRACE_ALARMS") != 0) {
    alarms_->Shown = [](int window, TDateTime eventTime) {
      WriteInternalLog(QStringLiteral("alarm card shown in window %1, %2 ms after its frame")
                           .arg(window)
                           .arg(std::llround((Now() - eventTime) / dt::kMillisecond)));
    };
  }
  alarmWiring_ = std::make_unique<TAlarmWiring>(c, *alarms_, *form_);
  ports_->SupervisionAlarms = std::make_unique<TSupervisionAlarms>(*alarms_);
  TCommWiring::TConsolePorts commPorts;
  commPorts.WindowHandle = [this] { return MainWindowHandle(); };
  commPorts.ResetDigitMachine = [this](int32_t object) {
    if (tones_) tones_->Reset();
    if (supervision_) supervision_->ToneDigitHeard();
    ctx_->Processor.CallerObjCode = object;
  };
  commPorts.StatusChanged = [this] { form_->UpdateStatusBar(); };
  comm_ = std::make_unique<TCommWiring>(c, *alarms_, std::move(commPorts));
  ports_->Services.Comm = &comm_->Services();
  ports_->Status.SetComm(comm_.get());
  panels_ = std::make_unique<TPanelsWiring>(c, *form_, ports_->Status);
  ports_->Services.CheckPanels = [this] { panels_->CheckPanelsPort(); };
  usb_ = std::make_unique<TUsbWiring>(c, *form_, ports_->Status, [this](const QString& text, TDateTime time) {
    alarms_->QueueSystemAlarm(text, time);
  });
  map_ = std::make_unique<TMapWiring>(c, *form_, ports_->Db.CardStore, ports_->User);
  map_->AttachMenus();
  ports_->Services.Map = map_.get();
  // A position report shows the map window at once: it comes up beside the board and below
  // the alarm cards.
  if (QWidget* mapWindow = map_->Available() ? map_->Subsystem().Form() : nullptr) {
    PlaceBesideBoardWhenShown(*mapWindow, *form_);
    alarmWiring_->KeepCardsAbove(*mapWindow);
  }
  alarms_->SetMap(map_->AlarmMap());

  TNetWiring::TPorts np;
  np.QueueSystemAlarm = [this](const QString& text, TDateTime time) { alarms_->QueueSystemAlarm(text, time); };
  np.Error = [this](const QString& t) {
    if (Dialogs.Error) Dialogs.Error(t);
  };
  np.Confirm = [this](const QString& t) { return !Dialogs.Confirm || Dialogs.Confirm(t); };
  net_ = std::make_unique<TNetWiring>(c, *form_, std::move(np));
  TIpWiring::TPorts ipp;
  ipp.QueueObjectCard = [this](const TCard& card, const QString& text, TDateTime time) {
    alarms_->QueueObjectCard(card, text, 0, time, 0);
  };
  ipp.Refuse = [this](const QString& t) { if (Dialogs.Information) Dialogs.Information(t); };
  ip_ = std::make_unique<TIpWiring>(c, *form_, std::move(ipp));

  TProcessorPorts p;
  ports_->Db.PlugInto(p);
  p.AlarmCards = alarms_.get();
  p.Board = &ports_->Board;
  p.Archives = &ports_->Archives;
  p.Printer = &ports_->Printer;
  p.User = &ports_->User;
  p.Network = &net_->Network();
  p.Sms = &comm_->SmsQueue();
  p.Notices = &comm_->Notices();
  p.MailForward = &comm_->MailForward();
  p.Gsm = &comm_->GsmWindow();
  p.Map = &map_->Port();
  c.Processor.SetPorts(p);
  c.Receivers.SetIntake([&c](const TDeviceMsg& m) { c.Processor.AcceptEvent(m); });

  tones_ = std::make_unique<ToneDigitMachine>([&c](int32_t code) { c.Processor.OnCallEvent(code); });
  CreateEditorsAndViews();
  operators_->Session().UpdateUserMenus();
  trace_.Mark(QStringLiteral("windows made"));
}

void TConsole::WireStore() {
  TConsoleContext& c = *ctx_;
  TEventStore& store = c.Data.Store;
  storePanel_ = new QLabel(form_);
  storePanel_->setObjectName(QStringLiteral("StorePanel"));
  storePanel_->setFrameShape(QFrame::Panel);
  storePanel_->setFrameShadow(QFrame::Sunken);
  storePanel_->setStyleSheet(QStringLiteral("QLabel { background: #ffd0d0; color: #800000; }"));
  storePanel_->hide();
  form_->statusBar()->addPermanentWidget(storePanel_);
  store.StatusChanged = [this] { UpdateStorePanel(); };
  // A card row another transaction held: its state of a moment later is stored again, by its
  // card id (the card may have moved in the array or gone meanwhile).
  store.Deferred = [this](const std::vector<int32_t>& statusCards, const std::vector<int32_t>& positionCards) {
    QTimer::singleShot(2000, this, [this, statusCards, positionCards] {
      TConsoleContext& c = *ctx_;
      for (const TCard& card : c.Core.Cards) {
        if (std::find(statusCards.begin(), statusCards.end(), card.Id) != statusCards.end())
          StoreCardStatus(c.Data, card.Id, card.StoredStatus());
        if (std::find(positionCards.begin(), positionCards.end(), card.Id) != positionCards.end())
          SetCardPosition(c.Data, card.Id, card.PosX, card.PosY);
      }
    });
  };
}

void TConsole::UpdateStorePanel() {
  if (!storePanel_) return;
  const QString text = ctx_->Data.Store.PanelText();
  storePanel_->setText(text);
  storePanel_->setVisible(!text.isEmpty());
}

void TConsole::CreateEditorsAndViews() {
  editors_ = std::make_unique<TEditorsWiring>(*ctx_, *form_);
  editors_->Bind();
  TViewsWiring::TPorts p;
  p.VirtaOpen = [this] { return ctx_->Virta.IsOpen(); };
  p.CloseVirta = [this] { ctx_->Virta.Close(); };
  p.OpenVirta = [this](uint8_t startCode) { return ctx_->Virta.Open(window_ ? window_->Handle() : 0, startCode); };
  TConsoleContext& c = *ctx_;
  p.ModemPortInUse = [&c] { return c.Modem ? c.Modem->PortName() : c.Core.Settings.PhonePort; };
  p.OpenModemPort = [&c](const QString& name) {
    QString error;
    if (c.Modem && !c.Modem->OpenModemPort(name, &error)) return error;
    return QString();
  };
  p.CloseModemPort = [&c] {
    if (c.Modem) c.Modem->ClosePort();
  };
  p.MailDrop = c.Mail.get();
  views_ = std::make_unique<TViewsWiring>(*ctx_, *form_, editors_->Unit(), std::move(p));
  views_->Bind();
  alarms_->SetPrinter(&views_->AlarmPrinter());
  testViews_ = std::make_unique<TTestViewsWiring>(*ctx_, *form_);
  testViews_->Bind();
}

void TConsole::ConnectOperatorMenus() {
  // A wired item works from now on; the items that depend on who is connected are set again
  // by UpdateUserMenus at the end of the first showing.
  auto bind = [this](const char* name, void (TOperatorUnit::*handler)()) {
    QAction* a = RequireAction(*form_, QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, [this, handler] { ((*operators_).*handler)(); });
    a->setEnabled(true);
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
  TConsoleContext& c = *ctx_;
  Stage(QStringLiteral("Подключение к базе данных"));
  ReadIniSettings(TIniFile(IniFilePath(c.ProgramFolder)), c.Core.Settings);
  QString folderError;
  if (!CreateArchiveFolders(c.ProgramFolder, &folderError))
    WriteInternalLog(QStringLiteral("CreateArchiveFolders except ") + dt::formatTime(Now()) + u' ' + folderError);
  c.Data.SetDatabaseNames();

  // 2. The database, the settings and the ports, -1, the catalogues.
  c.Data.Hooks.OpenPorts = [this, &c] {
    c.Receivers.OpenReceiverPort(c.Core.Settings.DevicePort);
    if (!c.Core.Settings.ContactIdPort.isEmpty()) c.Receivers.OpenContactIdPort(c.Core.Settings.ContactIdPort);
    comm_->OpenPorts();
    ip_->AtConnect();
  };
  c.Data.Hooks.LoadPeers = [this] { net_->LoadPeers(); };
  c.Data.Hooks.LoadRights = [this] { operators_->LoadAtConnect(); };
  c.Data.Hooks.Terminate = [this] { Terminate(0); };
  const int result = ConnectDatabase(c.Data, c.Core);
  if (result == 2) {
    const QString text = !c.Data.StartError.isEmpty()
                             ? c.Data.StartError
                             : DatabaseFailureText(c.Data.InternalDatabase.Name(), c.Data.OpenFailure);
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    if (Dialogs.Error) Dialogs.Error(text);
    Terminate(1);
    return;
  }
  if (result == 0) return;
  trace_.Mark(QStringLiteral("database and catalogues"));
  Stage(QStringLiteral("Загрузка карточек объектов"));

  // 3. Cards, board, recent state. The log since midnight is read meanwhile on a second
  // connection; the cards it updates are there when it is taken.
  const TDateTime restoreTill = Now();
  TObjectLogReadAhead recent(c.Data, RestoreSince(restoreTill, GetMaxTimeOut(c.Data)), restoreTill);
  try {
    c.Core.Cards = LoadCards(c.Data, &c.Processor.UnloadedCards);
    c.Core.CardsChanged();
  } catch (const std::exception& e) {
    // Which cards are missing is not known: the events of every object without one are kept.
    c.Processor.UnloadedCards.SetAllUnknown();
    c.Errors.ReportError(QStringLiteral("Загрузка справочников"),
                         QStringLiteral("Справочник «Объекты» не прочитан: %1").arg(QString::fromUtf8(e.what())));
  }
  trace_.Mark(QStringLiteral("cards"));
  form_->BuildPages();
  form_->CreateCardPanels(0);
  trace_.Mark(QStringLiteral("board"));
  Stage(QStringLiteral("Восстановление состояния по журналу"));
  RestoreFromLog(recent);
  trace_.Mark(QStringLiteral("log restore"));

  // 4. The message list of the last run.
  LoadLastMessages();

  // 5. Supervision, registered messages and the hook.
  supervisionPorts_ = TSupervisionPorts{ports_->SupervisionAlarms.get(), form_, &ports_->Services, &c.Errors};
  supervision_ = std::make_unique<TSupervision>(c.Processor, c.Core, supervisionPorts_);
  TSupervisionTimer* timer = form_->AttachSupervision(*supervision_);
  timer->OnError = [](const QString& t) { WriteInternalLog(t); };
  timer->Start();
  TMessageHookTargets t;
  t.Processor = &c.Processor;
  t.Tones = tones_.get();
  t.ToneDigitHeard = [this] {
    if (supervision_) supervision_->ToneDigitHeard();
  };
  t.VirtaEvent = [&c](uintptr_t p1, intptr_t p2) { c.Receivers.OnVirtaEvent(p1, p2); };
  t.VirtaLevel = [this](int level) { testViews_->SetLevel(level); };
  hook_ = std::make_unique<TMessageHook>(TRegisteredMessages::Register(), std::move(t));
  window_ = std::make_unique<QtWindowTarget>(form_, [this](uint32_t msg, uintptr_t w, intptr_t l) -> intptr_t {
    MessageHook(msg, w, l);
    return 0;
  });

  // 6. The alarm card windows and their sounds; the cards not acknowledged at the last exit.
  alarmWiring_->CreateWindows();
  StartSoundThreads();
  trace_.Mark(QStringLiteral("message list, supervision, alarm windows"));

  // 7. The signal level gauge's maximum; the key word watched on the main window.
  testViews_->Start();

  // 8. The sound-card decoder.
  if (c.Core.Settings.VirtaStartCode >= 0) {
    try {
      if (c.Virta.Open(window_->Handle(), c.Core.Settings.VirtaStartCode) != 0 && Dialogs.Error)
        Dialogs.Error(QStringLiteral("Не удалось подключиться к звуковой карте"));
    } catch (const std::exception& e) {
      if (Dialogs.Error)
        Dialogs.Error(QStringLiteral("Не удалось подключиться к звуковой карте: ") + QString::fromUtf8(e.what()));
    }
  }

  // Messages of outside programs ("WM_Modrin", "WM_ModemReceive").
  // A refused second start asks through it to bring this console to the front.
  outside_ = std::make_unique<OutsideMessageServer>(
      window_->Handle(), OutsideMessageServer::DefaultNames() << QString::fromLatin1(kActivateMessage));
  activateMsg_ = RegisterWindowMessage(kActivateMessage);
  outside_->SetDiagnostics([](const QString& t) { WriteInternalLog(t); });
  // "OK" once the event is in the journal: a program that gets it knows the event is kept.
  outside_->SetKeptFence(c.Data.Store.KeptFunction());
  QString error;
  if (!outside_->Listen(ctx_->ProgramFolder, &error))
    WriteInternalLog(QStringLiteral("Outside messages except ") + dt::formatTime(Now()) + u' ' + error);
  trace_.Mark(QStringLiteral("outside messages"));
  Stage(QStringLiteral("Подключение устройств"));

  // 9. The control panels and the USB receivers.
  panels_->Create();
  usb_->Create();
  // The SMS, Сиртан GSM and pager windows.
  comm_->CreateWindows(*form_);
  net_->Start();
  ip_->Start();

  operators_->Session().UpdateUserMenus();
  form_->UpdateStatusBar();
  // Everything is wired now: a port left unset fails here, not silently later.
  CheckWiring().Enforce(c.Errors);
  started_ = true;
  Stage(QStringLiteral("Пульт работает"));
  trace_.Mark(QStringLiteral("devices and their windows"));
}

void TConsole::RestoreFromLog(TObjectLogReadAhead& recent) {
  TDeviceMsgs records;
  try {
    records = recent.Take();
  } catch (const std::exception& e) {
    ctx_->Data.Log(ExceptText(QStringLiteral("RestoreFromLog"), QString::fromUtf8(e.what())));
  }
  RestoreFromRecords(ctx_->Processor, ctx_->Core, std::move(records));
}

void TConsole::LoadLastMessages() {
  const std::optional<QStringList> lines = LoadMessageList(LastMessagesFileName(ctx_->ProgramFolder));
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
  if (!SaveMessageList(LastMessagesFileName(ctx_->ProgramFolder), lines, &error))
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
  // The readers stop first: a record one completes while stopping is delivered and logged
  // before the end record, while the database is still attached.
  ctx_->Receivers.CloseReceiverPort();
  ctx_->Receivers.CloseContactIdPort();
  if (usb_) usb_->Stop();  // what its thread had read is delivered now
  if (net_) net_->Stop();
  if (ip_) ip_->Stop();
  if (comm_) comm_->Stop();
  TCloseActions a;
  TMainDM& dm = ctx_->Data;
  a.DatabaseConnected = [&dm] { return dm.InternalDatabase.IsOpen(); };
  a.LogProgramEnd = [&dm](int32_t op) { return LogOperatorEvent(dm, op, -2, std::nullopt, Now()); };
  a.Disconnect = [&dm] { dm.Disconnect(); };
  return ::CloseAs(ctx_->Processor, a, operId);
}

bool TConsole::FormCloseQuery() {
  if (closing_) return true;
  if (Dialogs.Confirm && !Dialogs.Confirm(CloseQuestion())) return false;
  const std::optional<int32_t> oper = operators_->Session().AuthoriseClose();
  if (!oper) return false;
  CloseAs(*oper);
  closing_ = true;
  return true;
}

TWiringCheck TConsole::CheckWiring() const {
  TWiringCheck w;
  TConsoleContext& c = *ctx_;
  // The processor: no port left to its in-memory stand-in.
  const TProcessorPorts& p = c.Processor.Ports();
  const TProcessorPorts m = c.Processor.MemoryPorts().Ports();
  const auto processor = [&w](const char* name, const void* port, const void* standIn) {
    w.Require(QStringLiteral("Обработчик событий: ") + QLatin1String(name), port && port != standIn);
  };
  processor("ObjectLog", p.ObjectLog, m.ObjectLog);
  processor("CardStore", p.CardStore, m.CardStore);
  processor("Retransmitters", p.Retransmitters, m.Retransmitters);
  processor("Network", p.Network, m.Network);
  processor("Sms", p.Sms, m.Sms);
  processor("Notices", p.Notices, m.Notices);
  processor("MailForward", p.MailForward, m.MailForward);
  processor("AlarmCards", p.AlarmCards, m.AlarmCards);
  processor("Board", p.Board, m.Board);
  processor("Map", p.Map, m.Map);
  processor("Archives", p.Archives, m.Archives);
  processor("Printer", p.Printer, m.Printer);
  processor("User", p.User, m.User);
  processor("Gsm", p.Gsm, m.Gsm);
  // The supervision tick and its turns.
  w.Require(QStringLiteral("Контроль: тревожные карточки"), supervisionPorts_.Alarms);
  w.Require(QStringLiteral("Контроль: основное окно"), supervisionPorts_.Board);
  w.Require(QStringLiteral("Контроль: службы"), supervisionPorts_.Services);
  w.Require(QStringLiteral("Контроль: ошибки"), supervisionPorts_.Errors);
  w.Require(QStringLiteral("Контроль: таймер"), form_->Timer1);
  w.Require(QStringLiteral("Контроль: GSM-модем и прямой дозвон"), ports_->Services.HasComm());
  w.Require(QStringLiteral("Контроль: порт панелей"), ports_->Services.CheckPanels);
  if (map_ && map_->Available()) w.Require(QStringLiteral("Контроль: карта"), ports_->Services.Map != nullptr);
  // The windows: the main window's hooks and every item of its menus, tool bar and popups.
  w.Require(QStringLiteral("Основное окно: журнал объекта"), form_->OpenObjectLogHook);
  w.Require(QStringLiteral("Основное окно: карточка объекта"), form_->EditCardHook);
  w.Require(QStringLiteral("Основное окно: приемник"), form_->HasReceivers());
  w.Require(QStringLiteral("Основное окно: строка состояния"), form_->HasStatusSources());
  // Without a map its four items stay hidden and need no handler.
  const bool withMap = map_ && map_->Available();
  const QStringList mapItems = {QStringLiteral("ShowMap"), QStringLiteral("ShowObject"),
                                QStringLiteral("EnterCoordinates"), QStringLiteral("DeleteCoordinates")};
  for (const QString& name : UnconnectedActions(*form_, form_->CrewPopup))
    if (withMap || !mapItems.contains(name)) w.Require(QStringLiteral("Основное окно: ") + name, false);
  alarms_->ListPorts([&w](const QString& name, bool set) { w.Require(name, set); }, map_ && map_->Available());
  if (panels_) panels_->CheckPorts(w);
  if (usb_) usb_->CheckPorts(w);
  return w;
}

QString TConsole::CloseQuestion() const {
  QString text = QStringLiteral("Вы уверены, что хотите закрыть программу?");
  const int open = alarms_ ? alarms_->UnacknowledgedCount() : 0;
  if (open > 0)
    text += QStringLiteral("\n\nНе приняты к сведению тревожные карточки: %1. "
                           "Они откроются снова при следующем запуске.")
                .arg(open);
  return text;
}

void TConsole::ShowMainWindow() {
  placeKept_ = true;
  ::ShowMainWindow(*form_, ReadMainWindowPlace(IniFilePath(ctx_->ProgramFolder)));
}

void TConsole::FormClose() {
  if (closed_) return;
  closed_ = true;
  if (alarmWiring_) alarmWiring_->Close();
  // The window's place for the next start (when this start showed it where it was kept).
  if (placeKept_ && started_ && form_->isVisible() &&
      !WriteMainWindowPlace(IniFilePath(ctx_->ProgramFolder), CurrentPlace(*form_)))
    WriteInternalLog(QStringLiteral("Main window place except ") + dt::formatTime(Now()) + u' ' +
                     IniFilePath(ctx_->ProgramFolder));
  if (form_ && form_->Timer1) form_->Timer1->Stop();
  SaveLastMessages();
  ctx_->Virta.Close();
  if (outside_) outside_->Close();
  StopSoundThreads();
  if (map_) map_->Shutdown();
  ctx_->Receivers.CloseReceiverPort();
  ctx_->Receivers.CloseContactIdPort();
  if (panels_) panels_->Stop();
  if (comm_) comm_->Stop();
  if (net_) net_->Stop();
  if (ip_) ip_->Stop();
  if (usb_) usb_->Close();
  ctx_->Printer.ClosePrinterPort();
  // Whatever was logged after the end record (or on a path without it) is committed too.
  if (ctx_->Data.InternalDatabase.IsOpen()) ctx_->Data.Disconnect();
}

void TConsole::CloseWithoutAsking() {
  if (closed_) return;
  closing_ = true;
  const TUserState& user = ctx_->Core.User;
  CloseAs(user.Connected() ? user.OperId : 0);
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

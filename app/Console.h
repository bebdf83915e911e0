#pragma once
// The running console, the composition root: owns the console context (state, data module,
// processor, devices), the processor's real connections, the main window and the alarm card
// windows, the outside-message socket and the supervision tick, and wires them together. Start: Create() once, then the main window's first showing runs
// FormShow(). End: the window's close (FormCloseQuery, FormClose) or CloseWithoutAsking()
// for SIGTERM/SIGINT.
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "app/StartupTrace.h"
#include "core/startup/Startup.h"
#include "core/supervision/Supervision.h"
#include <QColor>

class QAction;
class TMainForm;
class TMainDM;
class TConsoleContext;
class TUsbWiring;
class TWiringCheck;
class TEditorsWiring;
class TViewsWiring;
class TTestViewsWiring;
class TPanelsWiring;
class TMapWiring;
class TNetWiring;
class TIpWiring;
class TAlarmCards;
class TAlarmWiring;
class TObjectLogReadAhead;
class QLabel;
class TDangerCard;
class TSupervision;
class TOperatorUnit;
class ToneDigitMachine;
class QtWindowTarget;
class OutsideMessageServer;
class ISoundOutput;
class TSoundThread;
class TCommWiring;
class TThreadHost;
struct TDbPorts;

class TConsole : public QObject {
  Q_OBJECT
 public:
  // Posted by a refused second start through the outside socket: bring the console forward.
  static constexpr const char* kActivateMessage = "Sirtan_Activate";

  // Message boxes of the start-up and closing; tests and headless runs replace them.
  struct TDialogs {
    std::function<void(const QString&)> Error;
    std::function<void(const QString&)> Information;
    std::function<bool(const QString&)> Confirm;  // Yes / No
    // A failure from the error sink, shown without blocking; `closed` when the operator
    // closed it. Empty: the console's own box, which shows the problem's repeats while open.
    std::function<void(const QString&, std::function<void()> closed)> ShowError;
  };

  // programFolder: where every file of this console lives (absolute, no trailing slash).
  // threads: the host its threads are started through (it must outlive the console); without
  // one the console makes its own, which it keeps to the end.
  explicit TConsole(const QString& programFolder, TThreadHost* threads = nullptr);
  ~TConsole() override;

  // Number and date formats, the data module, the main window (hidden) and the operators.
  void Create();
  // Shows the main window where the operator last left it (or maximised); its first showing
  // starts the console.
  void ShowMainWindow();
  // The first showing of the main window (later showings do nothing).
  void FormShow();
  // Asks for confirmation and the password; true when the console may close (it is then
  // closed as that user: -2 logged, database detached).
  bool FormCloseQuery();
  // The confirmation's text: with the number of alarm cards not acknowledged when there are.
  QString CloseQuestion() const;
  // Message list saved, decoder closed, sound threads and sockets stopped.
  void FormClose();
  // SIGTERM / SIGINT: closes in order without asking and ends the event loop.
  void CloseWithoutAsking();
  // CloseAs(operator id): -2 with that operator, then the database detached.
  bool CloseAs(int32_t operId);
  // Restores the recent state from today's object log (or the largest test period).
  void RestoreFromLog(TObjectLogReadAhead& recent);

  // The registered messages' hook (installed at first showing).
  bool MessageHook(uint32_t msg, uintptr_t wParam, intptr_t lParam);

  TConsoleContext& Context() const { return *ctx_; }
  TMainForm* MainForm() const { return form_; }
  TNetWiring* NetWiring() const { return net_.get(); }
  TIpWiring* IpWiring() const { return ip_.get(); }
  TMainDM* DataModule() const;
  TAlarmCards* AlarmCards() const { return alarms_.get(); }
  // The card windows and the main window's alarm buttons.
  TAlarmWiring* Alarms() const { return alarmWiring_.get(); }
  TMapWiring* Map() const { return map_.get(); }
  // The editors and the viewing/settings windows (made by Create).
  TEditorsWiring* Editors() const { return editors_.get(); }
  TViewsWiring* Views() const { return views_.get(); }
  uint32_t MainWindowHandle() const;
  bool Started() const { return started_; }
  // Exit status for main(): 0, or non-zero when the start failed.
  int ExitCode() const { return exitCode_; }
  // The signal level gauge of the sound-card decoder.
  int VirtaLevel() const;
  QColor VirtaLevelBackground() const;
  // The current-receiver, signal level and test transmitter windows (made by Create).
  TTestViewsWiring* TestViews() const { return testViews_.get(); }
  TPanelsWiring* Panels() const { return panels_.get(); }
  TUsbWiring* Usb() const { return usb_.get(); }
  // Every port the console must set, with whether it is set (the check run once at start).
  TWiringCheck CheckWiring() const;

  TDialogs Dialogs;

  // The menu item of that name; throws std::logic_error when the main window has none, so a
  // wiring by a wrong name fails at start instead of leaving an item dead.
  static QAction* RequireAction(const TMainForm& form, const QString& name);
  // Each line added to the message list also goes to stdout (SIRTAN_ECHO_MESSAGES=1).
  bool EchoMessages = false;
  // What the start is doing, for the splash ("Подключение к базе данных" ...).
  std::function<void(const QString&)> StageChanged;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateEditorsAndViews();
  struct TPorts;
  void Terminate(int code);
  void StartSoundThreads();
  void StopSoundThreads();
  void ConnectOperatorMenus();
  void LoadLastMessages();
  void SaveLastMessages();
  void ShowQueuedErrors();
  void Stage(const QString& text) {
    if (StageChanged) StageChanged(text);
  }

  std::unique_ptr<TThreadHost> ownThreads_;  // first: it outlives everything below
  std::unique_ptr<TConsoleContext> ctx_;
  std::unique_ptr<TPorts> ports_;
  TMainForm* form_ = nullptr;
  std::unique_ptr<TOperatorUnit> operators_;
  std::unique_ptr<TEditorsWiring> editors_;
  std::unique_ptr<TViewsWiring> views_;
  std::unique_ptr<TTestViewsWiring> testViews_;
  std::unique_ptr<ISoundOutput> sound_;
  std::unique_ptr<TAlarmCards> alarms_;
  std::unique_ptr<TMapWiring> map_;  // made with the main window
  std::unique_ptr<TAlarmWiring> alarmWiring_;
  std::unique_ptr<TPanelsWiring> panels_;  // control panels
  std::unique_ptr<TUsbWiring> usb_;        // USB receivers
  std::unique_ptr<TSoundThread> scardThread_, speakerThread_;
  std::unique_ptr<TSupervision> supervision_;
  TSupervisionPorts supervisionPorts_;
  std::unique_ptr<TCommWiring> comm_;  // GSM modem, direct calls, mail drop
  std::unique_ptr<ToneDigitMachine> tones_;
  std::unique_ptr<TMessageHook> hook_;
  std::unique_ptr<QtWindowTarget> window_;
  std::unique_ptr<OutsideMessageServer> outside_;
  // The store's state in the status bar (hidden while everything is stored).
  QLabel* storePanel_ = nullptr;
  void WireStore();
  void UpdateStorePanel();
  std::unique_ptr<TNetWiring> net_;
  std::unique_ptr<TIpWiring> ip_;
  TStartupTrace trace_;
  bool firstShow_ = true;
  bool placeKept_ = false;  // shown by ShowMainWindow: its place is kept at closing
  bool started_ = false;
  bool closing_ = false;   // the close was authorised (or needs no asking)
  bool closed_ = false;    // FormClose ran
  bool alarmShowQueued_ = false;
  uint32_t activateMsg_ = 0;
  int exitCode_ = 0;
};

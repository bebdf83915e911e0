#pragma once
// The data module: every database connection, transaction and shared statement of the console,
// the start-up connection with its schema upgrade, the key generator and the retransmitter check.
// One instance per console, held by its context and handed by reference to what uses it
// (main thread).
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "core/errors/ErrorSink.h"
#include "core/settings/Settings.h"
#include "data/fb/Fb.h"
#include "data/store/EventStore.h"
#include "platform/clock/Clock.h"
#include "platform/clock/DateTime.h"

class TThreadHost;

// ---- Where the data layer reports ------------------------------------------------------

// Diagnostic texts ("... except ..."). Defaults to the internal log of the archives.
using TInternalLogSink = std::function<void(const QString&)>;
// operation + " except " + time + " " + message
QString ExceptText(const QString& operation, const QString& message);

// Message boxes the user must see. Logic never opens a window: a window layer implements this.
enum class TBoxKind { Error, Warning, Information };
class IDataMessages {
 public:
  virtual ~IDataMessages() = default;
  virtual void ShowMessageBox(TBoxKind kind, const QString& caption, const QString& text) = 0;
};

// ---- The data module -------------------------------------------------------------------

class TMainDM;
// The data module's box routing (TMainDM::MessageBox) for windows that report through it.
class TDataBoxes : public IDataMessages {
 public:
  explicit TDataBoxes(const TMainDM& dm) : dm_(dm) {}
  void ShowMessageBox(TBoxKind kind, const QString& caption, const QString& text) override;

 private:
  const TMainDM& dm_;
};

class TMainDM : public QObject {
  Q_OBJECT
 public:
  // Steps of the start-up sequence that other units own; each may be left empty.
  struct THooks {
    std::function<void()> OpenPorts;    // after ReadParams: receiver, modem, Contact ID, direct call
    std::function<void()> LoadPeers;    // network peer list
    std::function<void()> LoadRights;   // operators' rights
    std::function<void()> Terminate;    // asked after a schema conversion
  };

  // settings: names, credentials and the object log's switches; they outlive the module.
  // programFolder: where the default database files and the day files of the log live.
  // threads: the host every thread of the data module is started through.
  TMainDM(TSettings& settings, QString programFolder, TThreadHost& threads, QObject* parent = nullptr);
  ~TMainDM() override;

  // Main: DatabaseName, or program folder + "sirtan.gdb"; external log: ExtLogFile or program folder + "Log.gdb".
  // Credentials from the settings.
  void SetDatabaseNames();
  // Creates the delivered database when the main file is missing (local files only), under a
  // temporary name renamed when complete. True when it created one.
  bool EnsureDatabaseFile();
  // What the open main database lacks of a whole one (tables, the catalogue rows); empty when whole.
  QString WhatIsMissing();
  // True when it has no cards and no log rows.
  bool HoldsNoData();

  // Opens the journal and the main database (made when missing), reads the chief password and
  // upgrades the schema, then starts the store's writer: 1 open, 0 schema converted (restart),
  // 2 failure (StartError then says what failed when it is not the engine: the journal, a
  // database that is not whole). The
  // rest of the start-up sequence is ConnectDatabase (data/connect).
  int OpenDatabase();
  QString StartError;
  // Why the last OpenDatabase (or the rest of ConnectDatabase) failed: the engine's message.
  QString OpenFailure;
  void InternalDatabaseAfterConnect();
  bool UpgradeSchema();
  void LoadMainPassword();
  void AddEventActiveColumn(fb::Query& q);  // q: open "select * from msgs"
  int NewKey();
  bool TableExists(const QString& name);
  // The retransmitter filter is read into memory at start and again whenever its editor saves
  // (LoadRetransmitters), so the check on the event path never touches the database.
  // A problem reading it is shown once per load and every retransmitter is accepted meanwhile.
  void LoadRetransmitters();
  bool CheckRetransmitter(int no) const;
  // Text shown when deleting a firm failed (the database refuses while cards refer to it).
  static QString FirmDeleteErrorText();
  bool DeleteFirm(int32_t id);  // false (box shown) when refused

  // Stores what the journal holds (within a bound), stops the store, commits everything and
  // detaches both databases (program end).
  void Disconnect();
  // How long the end of the run waits for the database to take what the journal holds.
  static constexpr std::chrono::milliseconds kStoreDrainBound{10000};

  // Waits until every write handed to the store so far is in the database (tests, tools, and
  // the windows that read what they have just written).
  bool WaitLogStored(std::chrono::milliseconds bound = std::chrono::milliseconds(10000));

  // The idle disconnect of the external log database (opened on the main thread for reading);
  // driven by a timer every 250 ms once connected (tests call it directly).
  void Tick();
  void StartTimers();

  // Diagnostic texts: LogSink when set, else the internal log.
  void Log(const QString& text) const;
  // A box the user must see: through Messages when set, else the process log.
  void MessageBox(TBoxKind kind, const QString& caption, const QString& text) const;
  // The same routing as an interface for the windows.
  IDataMessages& Boxes() { return boxes_; }

  TSettings& Settings;
  const QString ProgramFolder;
  TThreadHost& Threads;  // every thread of the data module is started through it
  TInternalLogSink LogSink;
  // Failures (error and warning boxes) go to the error sink when set: queued, each text once
  // while it is open, never a modal box from inside the event path. Information boxes and,
  // without a sink, everything else go to Messages.
  IErrorSink* Errors = nullptr;       // not owned
  IDataMessages* Messages = nullptr;  // not owned
  // The chief password as read at connection (built-in default from the settings, then
  // SirtanSystem.MAINPSW); the operators' part keeps only its hash and empties this.
  QString MainPassword;
  THooks Hooks;
  int EditorsOpen = 0;  // card, firm and message group editors are open

  // The journal and the writer: every object log row, card status and position goes there
  // (data/objectlog), never to a connection of the main thread.
  TEventStore Store;

  fb::Database InternalDatabase;
  fb::Database ibExtLog;  // the external log database, read on the main thread
  fb::Transaction SelForUpdTransaction;
  fb::Transaction forSetPosition;
  fb::Transaction TransAddrDict;
  fb::Transaction IBExtTransaction;

  SteadyTime ExtLastUse{};
  bool UnknownLogTypeLogged = false;   // an unknown LogType was reported (once per run)
  void OpenExtLog();                   // connects the external log database for reading

 private:
  TDataBoxes boxes_{*this};
  // Retransmitter numbers with a row, and whether each is enabled; empty accepts everything.
  std::map<int32_t, bool> retransmitters_;
  QTimer timer_;
};

// now - since >= seconds, with half a millisecond allowed for rounding of TDateTime.
bool ElapsedAtLeast(TDateTime since, TDateTime now, double seconds);


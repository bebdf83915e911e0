#pragma once
// The data module: every database connection, transaction and shared statement of the console,
// the start-up connection with its schema upgrade, the key generator and the retransmitter check.
// One instance lives for the whole run (main thread); MainDM() reaches it.
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "data/fb/Fb.h"
#include "platform/clock/DateTime.h"

// ---- Where the data layer reports ------------------------------------------------------

// Diagnostic texts ("... except ..."). Defaults to the internal log of the archives.
using TInternalLogSink = std::function<void(const QString&)>;
void SetDataLogSink(TInternalLogSink sink);  // empty restores the default
void DataLog(const QString& text);
// operation + " except " + time + " " + message
QString ExceptText(const QString& operation, const QString& message);

// Message boxes the user must see. Logic never opens a window: a window layer implements this.
enum class TBoxKind { Error, Warning, Information };
class IDataMessages {
 public:
  virtual ~IDataMessages() = default;
  virtual void ShowMessageBox(TBoxKind kind, const QString& caption, const QString& text) = 0;
};
void SetDataMessages(IDataMessages* sink);  // not owned; nullptr: boxes go to the process log
void DataMessageBox(TBoxKind kind, const QString& caption, const QString& text);

// The process-wide chief password (built-in default from the settings, then SirtanSystem.MAINPSW).
QString& MainPassword();

// ---- The data module -------------------------------------------------------------------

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

  // Isolation of the object log's transaction. Read committed without waiting: consoles that
  // share one database insert their log rows side by side, none waits for another's commit
  // (a table-stability transaction would hold every other console's inserts until it commits).
  static constexpr fb::TxMode kLogTxMode = fb::TxMode::ReadCommitted;

  explicit TMainDM(QObject* parent = nullptr);
  ~TMainDM() override;

  // Main: DatabaseName, or program folder + "sirtan.gdb"; external log: ExtLogFile or program folder + "Log.gdb".
  // Credentials from the settings.
  void SetDatabaseNames();
  // Creates the delivered database when the main file is missing (local files only).
  // True when it created one.
  bool EnsureDatabaseFile();

  int ConnectDatabase();  // 1 connected, 0 schema converted (restart), 2 failure
  void InternalDatabaseAfterConnect();
  bool UpgradeSchema();
  void LoadMainPassword();
  void AddEventActiveColumn(fb::Query& q);  // q: open "select * from msgs"
  int NewKey();
  bool TableExists(const QString& name);
  bool CheckRetransmitter(int no);
  // Text shown when deleting a firm failed (the database refuses while cards refer to it).
  static QString FirmDeleteErrorText();
  bool DeleteFirm(int32_t id);  // false (box shown) when refused

  // Commits everything and detaches both databases (program end).
  void Disconnect();

  // Idle commits of the log transaction and the idle disconnect of the external log database;
  // driven by a timer every 250 ms once connected (tests call it directly).
  void Tick();
  void StartTimers();

  THooks Hooks;
  int EditorsOpen = 0;  // card, firm and message group editors: status updates wait for them

  fb::Database InternalDatabase;
  fb::Database ibExtLog;
  fb::Transaction SelForUpdTransaction;
  fb::Transaction LogTransaction;
  fb::Transaction forSetPosition;
  fb::Transaction TransAddrDict;
  fb::Transaction IBExtTransaction;

  // Object log state (data/objectlog).
  std::unique_ptr<fb::Query> QObjectLog;
  std::unique_ptr<fb::Query> ibqExtObjectLog;
  TDateTime LogOldestUncommitted = 0;  // 0 = nothing uncommitted
  TDateTime ExtLastUse = 0;
  bool ExtLogFailed = false;           // the writer fell back from 2 to 1 for this run
  void CommitLog();                    // commits LogTransaction (errors to the data log)
  void OpenExtLog();                   // connects the external log database when needed

 private:
  bool retransmitterBoxShown_ = false;
  QTimer timer_;
};

// now - since >= seconds, with half a millisecond allowed for rounding of TDateTime.
bool ElapsedAtLeast(TDateTime since, TDateTime now, double seconds);

// The one data module of the process (nullptr when none exists).
TMainDM* MainDM();

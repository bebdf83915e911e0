#pragma once
// The console network in the running console: the receiving consoles loaded from NETLIST at
// connection, the listening side started from the settings, the processor's network port, the
// "Network" menu item with its dialog, the link indicators of the main window, and the closing
// (no more lines taken, the received ones delivered, every link dropped).
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "comm/net/forms/TNetList.h"
#include "platform/clock/DateTime.h"

class INetwork;
class TConsoleContext;
class TMainForm;

class TNetWiring : public QObject {
  Q_OBJECT
 public:
  struct TPorts {
    std::function<void(const QString& text, TDateTime time)> QueueSystemAlarm;
    std::function<void(const QString& text)> Error;     // an error box over the dialog
    std::function<bool(const QString& text)> Confirm;   // Yes / No
  };
  // Makes the network (ctx.Net) and the dialog; nothing listens or connects yet.
  TNetWiring(TConsoleContext& ctx, TMainForm& form, TPorts ports);
  ~TNetWiring() override;

  INetwork& Network();
  net::TNetList& Dialog() { return *dialog_; }

  // At connection, right after the settings are read: the table of receiving consoles and,
  // when it is enabled, the listening side.
  void LoadPeers();
  // The first showing: the menu item and the one-second housekeeping.
  void Start();
  // The menu item: the dialog, modal; then NetSettingsClosed.
  void ShowNetSettings();
  // OK: settings, table and the cards' lists stored; Cancel: the table read again.
  void NetSettingsClosed(bool ok);
  // Closing: the listening side stops, lines already received (and echoed) are delivered
  // while the database is still there, every link is dropped. Safe to call twice.
  void Stop();

 private:
  void Error(const QString& text);
  void PaintIndicators();
  bool WriteToPage(int page, const QStringList& names);

  TConsoleContext& ctx_;
  TMainForm& form_;
  TPorts ports_;
  QPointer<net::TNetList> dialog_;  // a child of the main window
  bool stopped_ = false;
};

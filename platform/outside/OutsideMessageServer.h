#pragma once
// Messages from outside programs: a Unix socket "sirtanpult.sock" in the program folder,
// mode 0600, accepting only peers of the console's own user (SO_PEERCRED). Each line
// "NAME WPARAM LPARAM" whose name is allowed is posted as that registered window message
// to the target window. Runs on the thread that owns it (the main thread); never blocks.
// At most kMaxClients are served at once; more connections wait in the listen queue until a
// slot frees, and a client that sends no complete line for kIdleSeconds is closed, so idle
// connections never keep other posters out for long.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>

#include "platform/winmsg/WindowMessages.h"

class QSocketNotifier;
class QTimer;

class OutsideMessageServer : public QObject {
  Q_OBJECT
 public:
  // The names outside programs may post.
  static QStringList DefaultNames() { return {"WM_Modrin", "WM_ModemReceive"}; }

  OutsideMessageServer(HWND32 target, QStringList allowedNames = DefaultNames(),
                       QObject* parent = nullptr);
  ~OutsideMessageServer() override;

  // Creates folder/"sirtanpult.sock" (replacing a stale socket left by a crash; call it
  // only while holding the folder's SingleInstance lock). False with *error on failure.
  bool Listen(const QString& folder, QString* error);
  void Close();
  bool Listening() const { return listenFd_ >= 0; }
  QString SocketPath() const { return path_; }

  // Diagnostics (refused peers, bad lines) go here, e.g. to the internal log.
  void SetDiagnostics(std::function<void(const QString&)> sink) { diag_ = std::move(sink); }
  // The user id whose peers are accepted; the process's own by default.
  void SetAllowedUid(uid_t uid) { allowedUid_ = uid; }

  static constexpr int kMaxClients = 16;
  static constexpr double kIdleSeconds = 3;

  // Closes the clients idle for kIdleSeconds by the console's clock; run by a timer every
  // half second while listening.
  void DropIdleClients();
  int ClientCount() const { return int(clients_.size()); }

 private:
  struct Client {
    int fd = -1;
    std::string buffer;
    QSocketNotifier* notifier = nullptr;
    double lastLine = 0;  // TDateTime of the accept or of the last complete line
  };
  void OnAccept();
  void OnReadable(int fd);
  void HandleLine(Client& c, const std::string& line);
  static bool Reply(int fd, const std::string& text);
  void Drop(int fd);
  void Diag(const QString& text);

  HWND32 target_;
  QStringList allowed_;
  uid_t allowedUid_;
  QString path_;
  int listenFd_ = -1;
  QSocketNotifier* listenNotifier_ = nullptr;
  QTimer* idleTimer_ = nullptr;
  std::map<int, Client> clients_;
  std::function<void(const QString&)> diag_;
};

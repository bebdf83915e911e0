#pragma once
// Plays a scenario on one emulated device: a pty for the serial devices, the decoder socket
// for the sound-card decoder.
#include <QString>
#include <QTextStream>
#include <atomic>
#include <memory>

#include "platform/serial/PtyPair.h"
#include "tools/devsim/Scenario.h"

namespace devsim {

struct Options {
  Device device = Device::Sirtan;
  Scenario scenario;
  bool loop = false;
  bool exitWhenDone = false;
  int settleMs = 300;           // pause after the console opened the port
  int startCode = 0;            // sound-card decoder frames
  QString socketPath;           // sound-card decoder socket
  QString linkPath;             // symlink to the pty's device side
  unsigned seed = 1;            // noise bytes
};

class Player {
 public:
  Player(const Options& o, QTextStream& out);
  ~Player();
  // Creates the pty (or connects the socket) and prints where the console must look.
  bool Start(QString* error);
  // Plays the scenario (forever with loop); returns when done or stopped.
  void Run();
  static std::atomic<bool> stopRequested;

 private:
  bool EnsurePeer();
  bool ConnectSocket();
  void Service(int ms);          // waits, answering what the console sends
  void OnConsoleBytes(const uint8_t* b, int n);
  void Send(const QByteArray& bytes);
  void SendLine(const QByteArray& line);
  void Play(const Action& a);

  Options o_;
  QTextStream& out_;
  serial::PtyPair pty_;
  int sock_ = -1;
  QByteArray fromConsole_;
  QByteArray queued_;            // indicator: frames waiting for the next poll
  unsigned rand_;
};

}  // namespace devsim

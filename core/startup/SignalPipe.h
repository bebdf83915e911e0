#pragma once
// SIGTERM, SIGINT and SIGHUP turned into a Qt signal on the main thread: the handler only writes a
// byte into a pipe; a socket notifier reads it in the event loop, where the work is done.
#include <QObject>

class QSocketNotifier;

class TSignalPipe : public QObject {
  Q_OBJECT
 public:
  explicit TSignalPipe(QObject* parent = nullptr);
  ~TSignalPipe() override;
  bool Installed() const { return notifier_ != nullptr; }

 signals:
  void TerminateRequested(int signalNumber);

 private:
  void OnReadable();
  QSocketNotifier* notifier_ = nullptr;
};

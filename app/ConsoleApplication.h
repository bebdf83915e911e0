#pragma once
// The console's application object. Qt cannot carry an exception through its event loop (the
// program would end): every event is delivered through notify(), so this is the one place where
// an exception that escaped a slot, a timer or a queued call is caught. The console goes on; the
// failure goes to OnException (the error sink) on the main thread, or to the internal log when
// nothing is installed.
#include <QApplication>
#include <functional>

class TConsoleApplication : public QApplication {
 public:
  TConsoleApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  bool notify(QObject* receiver, QEvent* event) override;

  // source: where it happened (the receiving object's class and the event); text: the exception's text.
  // Called on the main thread, also for exceptions caught on other threads.
  std::function<void(const QString& source, const QString& text)> OnException;

 private:
  void Report(QObject* receiver, QEvent* event, const QString& text);
};

/*
 * Every event is delivered through QApplication::notify inside a try block, so an exception
 * escaping a handler is caught here, reported, and the event counts as not handled (false). Report
 * labels the failure with the receiver's class name and event type number, then passes it to
 * OnException on the application's thread, or logs it with qCritical when no handler is set.
 */
#include "app/ConsoleApplication.h"

#include <QDebug>
#include <QThread>
#include <exception>

bool TConsoleApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    Report(receiver, event, QString::fromUtf8(e.what()));
  } catch (...) {
    Report(receiver, event, QStringLiteral("unknown exception"));
  }
  return false;
}

void TConsoleApplication::Report(QObject* receiver, QEvent* event, const QString& text) {
  const QString source = QStringLiteral("%1, event %2")
                             .arg(receiver ? QString::fromLatin1(receiver->metaObject()->className())
                                           : QStringLiteral("?"))
                             .arg(event ? int(event->type()) : -1);
  if (!OnException) {
    qCritical().noquote() << "Exception in" << source << ":" << text;
    return;
  }
  if (QThread::currentThread() == thread()) {
    OnException(source, text);
  } else {
    // OnException is checked again because it may have been cleared before the queued call runs.
    QMetaObject::invokeMethod(
        this, [this, source, text] { if (OnException) OnException(source, text); }, Qt::QueuedConnection);
  }
}

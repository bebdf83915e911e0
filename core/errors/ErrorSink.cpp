#include "core/errors/ErrorSink.h"

#include "core/archives/Archive.h"
#include "platform/clock/Clock.h"

QString TErrorSink::Text(const QString& source, const QString& text) {
  return source.isEmpty() ? text : source + QStringLiteral(": ") + text;
}

void TErrorSink::ReportError(const QString& source, const QString& text) {
  ++reports_;
  const QString shown = Text(source, text);
  WriteInternalLog(QStringLiteral("Error ") + dt::formatDateTime(Now()) + u' ' + shown);
  if (!open_.insert(shown).second) return;
  queue_.push_back(shown);
  if (OnQueued) OnQueued();
}

std::optional<QString> TErrorSink::TakeNext() {
  if (queue_.empty()) return std::nullopt;
  QString text = std::move(queue_.front());
  queue_.pop_front();
  return text;
}

void TErrorSink::Dismiss(const QString& text) { open_.erase(text); }

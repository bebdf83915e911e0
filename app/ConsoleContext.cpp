#include "app/ConsoleContext.h"

TConsoleContext::TConsoleContext() {
  Archives.OnError = [this](const QString& text) { Errors.ReportError(QString(), text); };
}

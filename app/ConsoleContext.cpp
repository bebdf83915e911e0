#include "app/ConsoleContext.h"

#include <utility>

TConsoleContext::TConsoleContext(QString programFolder) : ProgramFolder(std::move(programFolder)) {
  Archives.OnError = [this](const QString& text) { Errors.ReportError(QString(), text); };
}

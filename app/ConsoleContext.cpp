/*
 * Archive failures reach the error sink with an empty source, and printer failures with the
 * printer's name as source along with their kind.
 */
#include "app/ConsoleContext.h"

#include <utility>

TConsoleContext::TConsoleContext(QString programFolder, TThreadHost& threads)
    : ProgramFolder(std::move(programFolder)), Threads(threads) {
  Archives.OnError = [this](const QString& text) { Errors.ReportError(QString(), text); };
  Printer.OnError = [this](const QString& kind, const QString& text) {
    Errors.ReportError(QStringLiteral("Принтер"), kind, text);
  };
}

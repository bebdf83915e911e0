// sirtanpult: the console program. One console per program folder (platform/paths/ProgramFolder.h);
// SIGTERM and SIGINT close it in order without asking.
#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/Console.h"
#include "app/ConsoleApplication.h"
#include "app/ConsoleContext.h"
#include "app/WiringCheck.h"
#include "core/alarms/AlarmCards.h"
#include "core/board/forms/MainForm.h"
#include "core/context/Version.h"
#include "core/archives/Archive.h"
#include "core/startup/SignalPipe.h"
#include "core/startup/forms/Splash.h"
#include "platform/diaglog/DiagnosticLog.h"
#include "platform/instance/SingleInstance.h"
#include "platform/outside/OutsideProtocol.h"
#include "platform/cli/HelpAndVersion.h"
#include "platform/threads/ThreadHost.h"
#include "platform/paths/ProgramFolder.h"

namespace {

bool DisplayExists() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.startsWith("offscreen") || platform.startsWith("minimal")) return false;
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Told on stderr always, and in a box when there is a screen to show it on.
void Refuse(int& argc, char** argv, const QString& text) {
  std::fprintf(stderr, "%s\n", text.toUtf8().constData());
  if (!DisplayExists()) return;
  QApplication app(argc, argv);
  QMessageBox::critical(nullptr, VersionedTitle(), text, QMessageBox::Ok);
}

bool Headless() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  return platform.startsWith("offscreen") || platform.startsWith("minimal");
}

// The text of --help.
QByteArray HelpText() {
  return QString::asprintf(
             "Usage: sirtanpult [--help] [--version]\n"
             "The central alarm-monitoring console (Sirtan %s).\n\n"
             "The program folder holds the database, settings, archives and logs:\n"
             "  $SIRTAN_HOME when set; else the program's own folder when it is writable;\n"
             "  else ProgramFolder of %s when set;\n"
             "  else $XDG_DATA_HOME/sirtan (~/.local/share/sirtan), made on first start.\n"
             "One console runs per program folder. SIGTERM and SIGINT close it in order.\n"
             "The embedded database engine keeps its lock files in $FIREBIRD_LOCK when set,\n"
             "else in $XDG_RUNTIME_DIR/sirtan/firebird or ~/.cache/sirtan/firebird.\n\n"
             "  -h, --help     this text\n"
             "  -v, --version  the version\n",
             SIRTAN_VERSION, kSystemSettingsFile)
      .toUtf8();
}

}  // namespace

int main(int argc, char** argv) {
  int answered = 0;
  if (AnswerHelpOrVersion(argc, argv, "sirtanpult", SIRTAN_VERSION, HelpText().constData(), &answered)) return answered;

  // The program folder is chosen once; everything below gets it from here.
  QString folderError;
  const QString folder = ResolveProgramFolder(&folderError);
  if (folder.isEmpty()) {
    Refuse(argc, argv, folderError);
    return 2;
  }
  // The lock comes first: a second console must not touch the folder's database or sockets.
  SingleInstance instance(folder);
  if (!instance.Acquire()) {
    if (instance.OtherRunning()) {
      // The running console comes to the front (when it listens already).
      std::string error;
      outside::PostToConsole(FolderPath(folder, QString::fromLatin1(outside::kSocketName)).toStdString(),
                             {TConsole::kActivateMessage, 0, 0}, &error, 2000);
      Refuse(argc, argv, QStringLiteral("Попытка запуска второго экземпляра программы..."));
    } else {
      Refuse(argc, argv, QStringLiteral("Не удалось открыть файл блокировки ") + instance.LockPath() +
                             QStringLiteral(": ") + instance.ErrorText());
    }
    return 3;
  }

  // The internal log: stderr and "log/sirtan.log" of the program folder, for the whole run.
  TDiagnosticLog diagnostics(FolderPath(folder, QStringLiteral("log")));
  diagnostics.Install();

  TConsoleApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Сиртан-") + VersionText());
  QApplication::setApplicationDisplayName(VersionedTitle());
  // The console ends through its own closing sequence, not when a card window closes.
  QApplication::setQuitOnLastWindowClosed(false);

  // A port left unset is reported to the operator here; tests stop on it.
  TWiringCheck::SetStrict(TWiringCheck::ProgramRule());
  // Every thread of the console is started through this host, which outlives the console.
  TThreadHost threads([](const QString& text) { WriteInternalLog(text); });
  TConsole console(folder, &threads);
  console.EchoMessages = qEnvironmentVariableIntValue("SIRTAN_ECHO_MESSAGES") != 0;
  if (Headless()) {
    // Nobody can answer a box: texts go to stderr, closing needs no confirmation.
    console.Dialogs.Error = [](const QString& t) { std::fprintf(stderr, "%s\n", t.toUtf8().constData()); };
    console.Dialogs.Information = console.Dialogs.Error;
    console.Dialogs.Confirm = [](const QString&) { return true; };
  }
  // An exception that escaped an event handler: the operator is told, the console goes on.
  app.OnException = [&console](const QString& source, const QString& text) {
    console.Context().Errors.ReportError(QStringLiteral("Внутренняя ошибка (") + source + u')', text);
  };
  // The splash shows while the console starts (not without a screen).
  std::unique_ptr<TSplash> splash;
  if (!Headless()) {
    splash = std::make_unique<TSplash>(VersionText(), QDateTime::currentDateTime());
    splash->SetStage(QStringLiteral("Создание окон"));
    splash->show();
    splash->repaint();
    QApplication::processEvents();
  }
  console.Create();
  if (splash) {
    console.StageChanged = [s = splash.get()](const QString& text) { s->SetStage(text); };
    // Never over an alarm card.
    splash->SetCloseWhen([&console] { return console.AlarmCards() && console.AlarmCards()->HasShownCards(); });
  }

  TSignalPipe signals_;
  QObject::connect(&signals_, &TSignalPipe::TerminateRequested, &console, [&console](int) {
    console.CloseWithoutAsking();
  });

  console.ShowMainWindow();
  const int code = app.exec();
  return code != 0 ? code : console.ExitCode();
}

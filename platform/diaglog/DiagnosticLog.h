#pragma once
// The console's diagnostic log. Every line carries its time (the console's clock) and its
// source, goes to stderr and to a file in the program folder's "log" folder; the file is kept
// below a size limit by rotation ("sirtan.log" -> "sirtan.log.1" ... the oldest dropped).
// Values after password words ("password", "psw", "пароль") and operator codes ("oper code",
// "код оператора") given as name=value or "name: value" are masked before
// anything is written; callers still never pass secrets on purpose.
//
// Install() routes Qt's messages (qDebug .. qCritical and the "sirtan.*" categories, where
// WriteInternalLog writes) into it; Qt's message handler is process-wide, so one log at a time
// is installed, and the owner uninstalls it (the destructor does) before it goes away.
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <mutex>

class TDiagnosticLog {
 public:
  static constexpr qint64 kDefaultMaxBytes = 1024 * 1024;
  static constexpr int kDefaultKeptFiles = 3;  // rotated files beside the current one

  // folder: the "log" folder (made when missing). Nothing is written to a file while the
  // folder is empty or cannot be made; stderr still gets every line.
  explicit TDiagnosticLog(const QString& folder, qint64 maxBytes = kDefaultMaxBytes,
                          int keptFiles = kDefaultKeptFiles, bool toStderr = true);
  ~TDiagnosticLog();
  TDiagnosticLog(const TDiagnosticLog&) = delete;
  TDiagnosticLog& operator=(const TDiagnosticLog&) = delete;

  // Thread-safe.
  void Write(const QString& source, const QString& text);
  QString FileName() const { return fileName_; }
  // False when the file could not be written (the reason went to stderr once).
  bool FileOk() const { return fileOk_; }

  void Install();
  void Uninstall();

  // The text with password values and operator codes masked.
  static QString Redact(const QString& text);

 private:
  static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text);
  void RotateLocked();
  bool OpenLocked();

  QString fileName_;
  qint64 maxBytes_;
  int keptFiles_;
  bool toStderr_;
  std::mutex mutex_;
  QFile file_;
  bool fileOk_ = true;
  bool installed_ = false;
  QtMessageHandler previous_ = nullptr;
};

#include "platform/diaglog/DiagnosticLog.h"

#include <QDir>
#include <QRegularExpression>
#include <atomic>
#include <cstdio>

#include "platform/clock/Clock.h"

namespace {
// The installed log; Qt's handler is a plain function.
std::atomic<TDiagnosticLog*> installedLog{nullptr};

const char* typeName(QtMsgType type) {
  switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
  }
  return "?";
}
}  // namespace

TDiagnosticLog::TDiagnosticLog(const QString& folder, qint64 maxBytes, int keptFiles, bool toStderr)
    : maxBytes_(std::max<qint64>(maxBytes, 1024)), keptFiles_(std::max(keptFiles, 1)), toStderr_(toStderr) {
  if (folder.isEmpty()) {
    fileOk_ = false;
    return;
  }
  QDir().mkpath(folder);
  fileName_ = QDir(folder).filePath(QStringLiteral("sirtan.log"));
}

TDiagnosticLog::~TDiagnosticLog() { Uninstall(); }

QString TDiagnosticLog::Redact(const QString& text) {
  // name=value, name: value: the value (a word or a quoted text) is replaced.
  static const QRegularExpression re(
      QStringLiteral("((?:password|passwd|psw|пароль|oper(?:ator)?[ _]?code|код оператора)[a-zа-я_]*)"
                     "(\\s*[=:]\\s*)(\"[^\"]*\"|'[^']*'|\\S+)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  QString out = text;
  out.replace(re, QStringLiteral("\\1\\2***"));
  return out;
}

bool TDiagnosticLog::OpenLocked() {
  if (file_.isOpen()) return true;
  if (fileName_.isEmpty()) return false;
  file_.setFileName(fileName_);
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
  file_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return true;
}

void TDiagnosticLog::RotateLocked() {
  file_.close();
  QFile::remove(fileName_ + QStringLiteral(".%1").arg(keptFiles_));
  for (int i = keptFiles_ - 1; i >= 1; --i)
    QFile::rename(fileName_ + QStringLiteral(".%1").arg(i), fileName_ + QStringLiteral(".%1").arg(i + 1));
  QFile::rename(fileName_, fileName_ + QStringLiteral(".1"));
}

void TDiagnosticLog::Write(const QString& source, const QString& text) {
  const QString line = dt::format(Now(), QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz")) + QStringLiteral(" [") + source +
                       QStringLiteral("] ") + Redact(text).replace(u'\n', u' ') + u'\n';
  const QByteArray bytes = line.toUtf8();
  std::lock_guard lock(mutex_);
  if (toStderr_) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
  }
  if (fileName_.isEmpty()) return;
  if (file_.isOpen() && file_.size() + bytes.size() > maxBytes_) RotateLocked();
  const bool ok = OpenLocked() && file_.write(bytes) == bytes.size() && file_.flush();
  if (!ok && fileOk_) {
    // Said once per loss on stderr: the log cannot report its own failure in itself.
    const QByteArray why = (QStringLiteral("diagnostic log: cannot write ") + fileName_ + QStringLiteral(": ") +
                            file_.errorString() + u'\n')
                               .toUtf8();
    std::fwrite(why.constData(), 1, size_t(why.size()), stderr);
    file_.close();
  }
  fileOk_ = ok;
}

void TDiagnosticLog::Handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  TDiagnosticLog* log = installedLog.load();
  const QString category = QString::fromLatin1(context.category ? context.category : "default");
  const QString source = category == QLatin1String("default") ? QString::fromLatin1(typeName(type))
                                                                : category;
  if (log) log->Write(source, text);
}

void TDiagnosticLog::Install() {
  if (installed_) return;
  installedLog.store(this);
  previous_ = qInstallMessageHandler(&TDiagnosticLog::Handler);
  installed_ = true;
}

void TDiagnosticLog::Uninstall() {
  if (!installed_) return;
  TDiagnosticLog* self = this;
  if (installedLog.compare_exchange_strong(self, nullptr)) qInstallMessageHandler(previous_);
  installed_ = false;
}

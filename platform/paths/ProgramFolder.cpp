#include "platform/paths/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace {
QMutex g_lock;
QString g_folder;

QString executableFolder() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}
}  // namespace

QString ProgramFolder() {
  QMutexLocker lock(&g_lock);
  if (g_folder.isEmpty()) {
    const QString env = qEnvironmentVariable("SIRTAN_HOME");
    g_folder = QDir(env.isEmpty() ? executableFolder() : env).absolutePath();
  }
  return g_folder;
}

QString ProgramPath(const QString& relative) { return ProgramFolder() + u'/' + relative; }

void SetProgramFolder(const QString& folder) {
  QMutexLocker lock(&g_lock);
  g_folder = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

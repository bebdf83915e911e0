#include "platform/paths/ProgramFolder.h"

#include <unistd.h>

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

// System program folders belong to the package manager, whoever can write them.
bool IsSystemFolder(const QString& folder) {
  for (const char* top : {"/usr", "/bin", "/sbin", "/lib"}) {
    const QString t = QString::fromLatin1(top);
    if (folder == t || folder.startsWith(t + u'/')) return true;
  }
  return false;
}

bool Writable(const QString& folder) {
  return !folder.isEmpty() && ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}
}  // namespace

QString ChooseProgramFolder(const TProgramFolderInputs& in) {
  if (!in.SirtanHome.isEmpty()) return QDir(in.SirtanHome).absolutePath();
  const QString exe = QDir(in.ExecutableFolder).absolutePath();
  if (in.ExecutableFolderWritable && !in.ExecutableFolder.isEmpty() && !IsSystemFolder(exe))
    return exe;
  const QString data = !in.XdgDataHome.isEmpty()
                           ? in.XdgDataHome
                           : (in.Home.isEmpty() ? QDir::homePath() : in.Home) +
                                 QStringLiteral("/.local/share");
  return QDir(data + QStringLiteral("/sirtan")).absolutePath();
}

QString ProgramFolder() {
  QMutexLocker lock(&g_lock);
  if (g_folder.isEmpty()) {
    TProgramFolderInputs in;
    in.SirtanHome = qEnvironmentVariable("SIRTAN_HOME");
    in.ExecutableFolder = executableFolder();
    in.ExecutableFolderWritable = Writable(in.ExecutableFolder);
    in.XdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    in.Home = qEnvironmentVariable("HOME");
    g_folder = ChooseProgramFolder(in);
    // The user's data folder is made on first start; the other two exist already.
    QDir().mkpath(g_folder);
  }
  return g_folder;
}

QString ProgramPath(const QString& relative) { return ProgramFolder() + u'/' + relative; }

void SetProgramFolder(const QString& folder) {
  QMutexLocker lock(&g_lock);
  g_folder = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

QString ShippedFilePath(const QString& relative) {
  const QString own = ProgramPath(relative);
  if (QFileInfo::exists(own)) return own;
  const QString exe = executableFolder();
  for (const QString& candidate : {exe + u'/' + relative,
                                   exe + QStringLiteral("/../share/sirtan/") + relative}) {
    if (QFileInfo::exists(candidate)) return QDir::cleanPath(candidate);
  }
  return own;
}

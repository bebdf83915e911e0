#include "platform/paths/ProgramFolder.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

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

QString ResolveProgramFolder() {
  TProgramFolderInputs in;
  in.SirtanHome = qEnvironmentVariable("SIRTAN_HOME");
  in.ExecutableFolder = executableFolder();
  in.ExecutableFolderWritable = Writable(in.ExecutableFolder);
  in.XdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
  in.Home = qEnvironmentVariable("HOME");
  const QString folder = ChooseProgramFolder(in);
  // The user's data folder is made on first start; the other two exist already.
  QDir().mkpath(folder);
  return folder;
}

QString FolderPath(const QString& folder, const QString& relative) {
  return folder + u'/' + relative;
}

QString ShippedFilePath(const QString& programFolder, const QString& relative) {
  const QString own = programFolder.isEmpty() ? QString() : FolderPath(programFolder, relative);
  if (!own.isEmpty() && QFileInfo::exists(own)) return own;
  const QString exe = executableFolder();
  for (const QString& candidate : {exe + u'/' + relative,
                                   exe + QStringLiteral("/../share/sirtan/") + relative}) {
    if (QFileInfo::exists(candidate)) return QDir::cleanPath(candidate);
  }
  return own;
}

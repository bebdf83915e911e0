#include "views/archview/ArchiveView.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

#include "core/archives/Archive.h"
#include "platform/codepage/CodePage.h"

QString ArchiveViewFileName(const QString& programFolder, int kindItem, TDateTime day) {
  if (kindItem < 0 || kindItem > 2) return {};
  return ArchiveFileName(programFolder, kindItem + 1, day);
}

bool LoadArchiveText(const QString& path, QString* text, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("Не удается открыть файл %1. %2").arg(path, f.errorString());
    return false;
  }
  *text = FromWin1251(f.readAll());
  return true;
}

bool TDesktopTextEditor::OpenInTextEditor(const QString& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

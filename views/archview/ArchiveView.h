#pragma once
// "Просмотр архива": which day file of a receiver kind to show, and reading it.
#include <QString>

#include "platform/clock/DateTime.h"

// The kinds offered, by item index: 0 "Сиртан", 1 "Вирта", 2 "Зентар".
QString ArchiveViewFileName(const QString& programFolder, int kindItem, TDateTime day);

// Reads a day archive (WIN1251). False with the reason when it cannot be opened.
bool LoadArchiveText(const QString& path, QString* text, QString* error);

// Opens a file in the desktop's text editor.
class ITextEditorLauncher {
 public:
  virtual ~ITextEditorLauncher() = default;
  virtual bool OpenInTextEditor(const QString& path) = 0;
};

// The desktop's handler of the file (QDesktopServices: a URL, never a shell command line).
class TDesktopTextEditor : public ITextEditorLauncher {
 public:
  bool OpenInTextEditor(const QString& path) override;
};

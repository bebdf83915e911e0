#pragma once
// The program folder: $SIRTAN_HOME, or the executable's folder when it is unset.
// Every file the console reads or writes lives under it.
#include <QString>

QString ProgramFolder();                          // absolute, without a trailing slash
QString ProgramPath(const QString& relative);     // ProgramFolder() + "/" + relative
// Tests and tools may point the process at another folder.
void SetProgramFolder(const QString& folder);

#pragma once
// The program folder: every file the console reads or writes lives under it.
//  - $SIRTAN_HOME when set;
//  - else the executable's folder when the user can write there (a build tree, a portable copy);
//  - else the user's data folder ($XDG_DATA_HOME/sirtan, or ~/.local/share/sirtan), created on
//    first use. An installed program (/usr/bin) is never its own data folder, even for root.
// Files that ship with the program (the sounds) are found by ShippedFilePath().
#include <QString>

QString ProgramFolder();                          // absolute, without a trailing slash
QString ProgramPath(const QString& relative);     // ProgramFolder() + "/" + relative
// Tests and tools may point the process at another folder.
void SetProgramFolder(const QString& folder);

// The choice above as a pure function of its inputs (no folder is created).
struct TProgramFolderInputs {
  QString SirtanHome;        // $SIRTAN_HOME
  QString ExecutableFolder;  // folder of the running program
  bool ExecutableFolderWritable = false;
  QString XdgDataHome;       // $XDG_DATA_HOME
  QString Home;              // $HOME
};
QString ChooseProgramFolder(const TProgramFolderInputs& in);

// A file that ships with the program, by its relative name ("sounds/sirena.wav"): the copy in the
// program folder when there is one, else beside the executable, else in the installed data folder
// (<prefix>/share/sirtan). Returns the program folder's path when none exists.
QString ShippedFilePath(const QString& relative);

#pragma once
// The program folder: every file the console reads or writes lives under it.
//  - $SIRTAN_HOME when set;
//  - else the executable's folder when the user can write there (a build tree, a portable copy);
//  - else the user's data folder ($XDG_DATA_HOME/sirtan, or ~/.local/share/sirtan), created on
//    first use. An installed program (/usr/bin) is never its own data folder, even for root.
// It is chosen once at start and handed to what builds paths (the console keeps it in its
// context); tests and tools give their own. Files that ship with the program (the sounds) are
// found by ShippedFilePath().
#include <QString>

// The choice above for this process, absolute and without a trailing slash; the user's data
// folder is created when it is the one chosen.
QString ResolveProgramFolder();
// folder + "/" + relative.
QString FolderPath(const QString& folder, const QString& relative);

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
QString ShippedFilePath(const QString& programFolder, const QString& relative);

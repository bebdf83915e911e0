#pragma once
// The schema converter: adds the map position columns (MOVED, POSX, POSY) to OBJECTS of the
// main database "Sirtan.gdb" in the program folder, for databases made before they existed.
#include <QString>

class TSchemaFix {
 public:
  enum class Outcome { Converted, AlreadyModified, Failed };

  // folder: the program folder; the account's password comes from its "sirtan.ini"
  // ([Database] Password), with the console's default.
  explicit TSchemaFix(const QString& folder);

  // The database file: "Sirtan.gdb", or the console's "sirtan.gdb" when only that exists
  // (names differ only in case on this system). Empty when there is none.
  QString DatabaseFile() const;
  static QString MissingText() { return QStringLiteral("Не найден файл Sirtan.gdb"); }
  static QString AlreadyText() { return QStringLiteral("База Sirtan.gdb ранее модифицирована"); }

  // Adds whichever of the three columns are missing and commits; Failed with Error set when
  // the engine refuses (nothing is changed then).
  Outcome Convert();
  QString Error;

 private:
  QString folder_;
  QString password_;
};

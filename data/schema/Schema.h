#pragma once
// The delivered database: DDL of a new "sirtan.gdb" and its standard message catalogue.
#include <QString>
#include <QStringList>
#include <vector>

namespace fb {
class Database;
}

namespace schema {

struct TStdMessage {
  int Code;
  QString Name;
  int MsgType;  // 4 alarm, 3 arming, -3 disarming, 0 ordinary
  int Zone;     // zone number, 0 = none
};

// Statements that build an empty database, in order (tables, keys, indexes, generator,
// the key procedure GetKeyValue).
QStringList DatabaseDdl();

// The standard catalogue for codes -11..300: transmitter codes 0..254 and the program's own events.
const std::vector<TStdMessage>& StandardCatalogue();

// Creates the database file named by db (dialect 1, default character set WIN1251) with every
// table and the standard catalogue, and the chief password row of SirtanSystem. Leaves db open.
void CreateDatabase(fb::Database& db, const QString& chiefPassword);

}  // namespace schema

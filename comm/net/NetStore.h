#pragma once
// The stored table of receiving consoles (NETLIST) and the consoles named in the cards.
#include <QString>
#include <QStringList>
#include <vector>

#include "comm/net/NetLines.h"
#include "core/records/Card.h"
#include "data/fb/Fb.h"

namespace net {

// Reads NETLIST in the order returned. Throws fb errors to the caller, which shows
// "Ошибка чтения таблицы удаленных ПЦН".
std::vector<TPeerEntry> LoadRemoteConsoles(fb::Database& db);
inline const QString kLoadError = QStringLiteral("Ошибка чтения таблицы удаленных ПЦН");
// Replaces NETLIST by the rows, all in one transaction (nothing half written).
void SaveRemoteConsoles(fb::Database& db, const std::vector<TPeerEntry>& rows);

// Removes from every card's RemoteRecs the names that are not in the table (in memory).
// Returns the number of cards changed.
int CleanCardConsoleLists(TCards& cards, const QStringList& names);

// Writes the names as the RemoteRecs of the given cards, in memory and in Objects, in one
// transaction.
void WriteConsolesToCards(fb::Database& db, TCards& cards, const std::vector<int>& cardIndexes,
                          const QStringList& names);

}  // namespace net

#pragma once
// Peer consoles of the console network, on loopback TCP:
//   devsim netpeer --port P [--host H] [--line TEXT]... [--event OBJ:CODE]... [--password PW]
//                  [--repeat N] [--wait MS]
//     connects to a console's listening side, sends the lines (an --event is a 5-field line
//     made now with the password), prints every echo as "echo <line>" and ends when all lines
//     of 5 and 8 fields came back or after --wait ms (default 5000); exit code 0 when all did.
//   devsim netlisten --port P [--silent]
//     a receiving console: prints every line as "line <text>", echoes it unless --silent, runs
//     until SIGTERM/SIGINT.
#include <QStringList>

namespace devsim {

bool IsNetMode(const QString& device);
int RunNetMode(const QStringList& args);

}  // namespace devsim

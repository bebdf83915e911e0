#pragma once
// The program's version text; its one source is the project version in the top CMakeLists.txt.
#include <QString>

#ifndef SIRTAN_VERSION
#error "SIRTAN_VERSION comes from the build (project version)"
#endif

inline QString VersionText() { return QStringLiteral(SIRTAN_VERSION); }
// "Сиртан 2.14": window titles and boxes of the console.
inline QString VersionedTitle() { return QStringLiteral("Сиртан ") + VersionText(); }

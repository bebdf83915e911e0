#pragma once
// The wave files that speak an object code: the first two digits as one group, the rest as
// another. 1234 -> 12, 30, 4; 2005 -> 20, 0, 5; 100 -> 10, 0.
#include <QStringList>

// Names relative to the program folder: "sounds/12.wav". Empty for n < 1.
QStringList SpokenNumberFiles(int n);

#pragma once
// The demo's map: a small GeoTIFF of a made-up town district, the map sections of "sirtan.ini",
// the demo objects placed on it and one mobile object (a patrol car, air code 1100) whose
// position reports devsim's demo scenario sends.
#include <QString>

class TMainDM;

// Makes what is missing; keeps what a previous run made. False with *error.
bool PrepareDemoMap(TMainDM& dm, const QString& home, QString* error);

#pragma once
// The map's settings in "sirtan.ini": sections [General] (MapName), [Position] (Lattitude,
// Longitude: centre of the coverage frame), [Steps] (LattStep, LongStep) and [Zero] (Latt001m,
// Long001m), the steps and zero in thousandths of an arc minute.
#include <QRectF>
#include <QString>

#include "core/map/MapArea.h"

class TIniFile;

struct TMapConfig {
  bool Available = false;  // a map file is named: the map commands are shown
  QString MapName;         // absolute path (a relative name is under the program folder)
  bool HasFrame = false;   // [Position] present: the coverage frame is drawn
  double FrameTop = 0, FrameLeft = 0, FrameBottom = 0, FrameRight = 0;  // degrees
  TMapArea Area;
};

// Steps and zero; missing or malformed values are 0.
TMapArea ReadAreaSteps(const TIniFile& ini);
// Everything the map window reads when it is created. programFolder resolves a relative MapName.
TMapConfig ReadMapConfig(const TIniFile& ini, const QString& programFolder);

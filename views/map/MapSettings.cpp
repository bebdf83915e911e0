#include "views/map/MapSettings.h"

#include <QDir>

#include "data/settings/IniFile.h"

namespace {

// An absent value and a text that is no number read as "absent".
bool ReadDouble(const TIniFile& ini, const QString& section, const QString& key, double& out) {
  bool ok = false;
  const double v = ini.ReadString(section, key, QString()).trimmed().toDouble(&ok);
  if (ok) out = v;
  return ok;
}

}  // namespace

TMapArea ReadAreaSteps(const TIniFile& ini) {
  TMapArea a;
  a.LattStep = ini.ReadInteger(QStringLiteral("Steps"), QStringLiteral("LattStep"), 0);
  a.LongStep = ini.ReadInteger(QStringLiteral("Steps"), QStringLiteral("LongStep"), 0);
  a.Latt001m = ini.ReadInteger(QStringLiteral("Zero"), QStringLiteral("Latt001m"), 0);
  a.Long001m = ini.ReadInteger(QStringLiteral("Zero"), QStringLiteral("Long001m"), 0);
  return a;
}

TMapConfig ReadMapConfig(const TIniFile& ini, const QString& programFolder) {
  TMapConfig c;
  c.Area = ReadAreaSteps(ini);
  QString name = ini.ReadString(QStringLiteral("General"), QStringLiteral("MapName"), QString()).trimmed();
  name.replace(u'\\', u'/');
  if (name.isEmpty()) return c;
  c.Available = true;
  c.MapName = QDir::isAbsolutePath(name) ? name : QDir(programFolder).filePath(name);
  double lat = 0, lon = 0;
  if (ReadDouble(ini, QStringLiteral("Position"), QStringLiteral("Lattitude"), lat) &&
      ReadDouble(ini, QStringLiteral("Position"), QStringLiteral("Longitude"), lon)) {
    c.HasFrame = true;
    const double h = c.Area.LattStep * 500.0 / 60000.0;
    const double w = c.Area.LongStep * 500.0 / 60000.0;
    c.FrameTop = lat + h / 2;
    c.FrameLeft = lon - w / 2;
    c.FrameBottom = lat - h / 2;
    c.FrameRight = lon + w / 2;
  }
  return c;
}

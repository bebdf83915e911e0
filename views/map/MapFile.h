#pragma once
// Writing a picture as a georeferenced map file (GeoTIFF in Web Mercator, EPSG:3857, tiled,
// with overviews): the demo's map, test maps and the benchmark's large map.
#include <QImage>
#include <QString>

struct TMapFileArea {
  double North = 0;           // latitude of the top edge
  double West = 0;            // longitude of the left edge
  double MetresPerPixel = 1;  // in the map's system
};

// RGB picture. False with *error on failure (the half-written file is removed).
bool WriteMapFile(const QString& path, const QImage& picture, const TMapFileArea& area, QString* error);

// Latitude and longitude of a pixel of a map written with `area`.
void MapFilePixelToGeo(const TMapFileArea& area, double px, double py, double& lat, double& lon);
// Pixel of a map written with `area` at a latitude and longitude.
void MapFileGeoToPixel(const TMapFileArea& area, double lat, double lon, double& px, double& py);

#pragma once
// A small real map for the map tests: a 512 x 512 GeoTIFF at 8 m a pixel with a street grid and
// a red block in its middle, written with GDAL into a temporary folder.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "views/map/MapFile.h"

struct TTestMap {
  QTemporaryDir Dir;
  QString Path;
  TMapFileArea Area{55.77, 37.58, 8};
  static constexpr int kSize = 512;

  TTestMap() {
    QImage img(kSize, kSize, QImage::Format_RGB32);
    img.fill(QColor(235, 230, 220));
    QPainter p(&img);
    p.setPen(QPen(QColor(120, 120, 120), 6));
    for (int i = 32; i < kSize; i += 64) {
      p.drawLine(i, 0, i, kSize);
      p.drawLine(0, i, kSize, i);
    }
    p.fillRect(192, 192, 128, 128, Qt::red);
    p.end();
    Path = Dir.filePath(QStringLiteral("map.tif"));
    QString error;
    EXPECT_TRUE(WriteMapFile(Path, img, Area, &error)) << error.toStdString();
  }

  // Latitude and longitude of a pixel of the map.
  void Geo(double px, double py, double& lat, double& lon) const { MapFilePixelToGeo(Area, px, py, lat, lon); }
};

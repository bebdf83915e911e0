#include "views/map/MapFile.h"

#include <QFile>
#include <cmath>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

namespace {

constexpr double kEarthRadius = 6378137.0;  // of Web Mercator

double MercX(double lon) { return kEarthRadius * lon * M_PI / 180; }
double MercY(double lat) { return kEarthRadius * std::log(std::tan(M_PI / 4 + lat * M_PI / 360)); }

}  // namespace

void MapFilePixelToGeo(const TMapFileArea& area, double px, double py, double& lat, double& lon) {
  const double x = MercX(area.West) + px * area.MetresPerPixel;
  const double y = MercY(area.North) - py * area.MetresPerPixel;
  lon = x / kEarthRadius * 180 / M_PI;
  lat = (2 * std::atan(std::exp(y / kEarthRadius)) - M_PI / 2) * 180 / M_PI;
}

void MapFileGeoToPixel(const TMapFileArea& area, double lat, double lon, double& px, double& py) {
  px = (MercX(lon) - MercX(area.West)) / area.MetresPerPixel;
  py = (MercY(area.North) - MercY(lat)) / area.MetresPerPixel;
}

bool WriteMapFile(const QString& path, const QImage& picture, const TMapFileArea& area, QString* error) {
  GDALAllRegister();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  CPLErrorReset();
  auto fail = [&](const QString& what) {
    CPLPopErrorHandler();
    if (error) *error = QStringLiteral("%1: %2 %3").arg(path, what, QString::fromUtf8(CPLGetLastErrorMsg()));
    QFile::remove(path);
    return false;
  };
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  if (!driver) return fail(QStringLiteral("нет драйвера GTiff"));
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  const char* options[] = {"TILED=YES", "COMPRESS=DEFLATE", "PHOTOMETRIC=RGB", nullptr};
  GDALDataset* ds = driver->Create(path.toUtf8().constData(), rgb.width(), rgb.height(), 3, GDT_Byte,
                                   const_cast<char**>(options));
  if (!ds) return fail(QStringLiteral("файл не создается"));
  double gt[6] = {MercX(area.West), area.MetresPerPixel, 0, MercY(area.North), 0, -area.MetresPerPixel};
  ds->SetGeoTransform(gt);
  OGRSpatialReference srs;
  srs.importFromEPSG(3857);
  ds->SetSpatialRef(&srs);
  int bands[3] = {1, 2, 3};
  CPLErr err = ds->RasterIO(GF_Write, 0, 0, rgb.width(), rgb.height(), const_cast<uchar*>(rgb.constBits()),
                            rgb.width(), rgb.height(), GDT_Byte, 3, bands, 3, rgb.bytesPerLine(), 1, nullptr);
  if (err == CE_None) {
    int levels[8];
    int n = 0;
    for (int f = 2; n < 8 && std::max(rgb.width(), rgb.height()) / f >= 64; f *= 2) levels[n++] = f;
    if (n > 0) err = ds->BuildOverviews("AVERAGE", n, levels, 0, nullptr, nullptr, nullptr);
  }
  GDALClose(GDALDataset::ToHandle(ds));
  if (err != CE_None) return fail(QStringLiteral("не записан"));
  CPLPopErrorHandler();
  return true;
}

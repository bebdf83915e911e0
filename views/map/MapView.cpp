#include "views/map/MapView.h"

#include <GeographicLib/Geodesic.hpp>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <vector>

namespace {

constexpr double kMetresPerInch = 0.0254;

struct CtDeleter {
  void operator()(OGRCoordinateTransformation* ct) const { OGRCoordinateTransformation::DestroyCT(ct); }
};
using CtPtr = std::unique_ptr<OGRCoordinateTransformation, CtDeleter>;

// GDAL reports through CPLError; the control reports through Error() instead of stderr.
struct QuietErrors {
  QuietErrors() {
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
  }
  ~QuietErrors() { CPLPopErrorHandler(); }
};

}  // namespace

struct TMapView::Impl {
  GDALDataset* Ds = nullptr;
  double Gt[6] = {0, 1, 0, 0, 0, 1};
  double Inv[6] = {0, 1, 0, 0, 0, 1};
  CtPtr ToRaster, ToGeo;
  int Width = 0, Height = 0;
  enum class Kind { Gray, Palette, Rgb, Rgba } Pixels = Kind::Gray;
  QList<QRgb> Colors;

  ~Impl() {
    if (Ds) GDALClose(GDALDataset::ToHandle(Ds));
  }
};

TMapView::TMapView() = default;
TMapView::~TMapView() = default;

bool TMapView::IsOpen() const { return d_ && d_->Ds; }

QSize TMapView::RasterSize() const { return IsOpen() ? QSize(d_->Width, d_->Height) : QSize(); }

bool TMapView::SetMapName(const QString& path) {
  d_.reset();
  name_ = path;
  error_.clear();
  if (path.isEmpty()) return true;
  static const bool registered = [] {
    GDALAllRegister();
    return true;
  }();
  (void)registered;

  QuietErrors quiet;
  auto impl = std::make_unique<Impl>();
  impl->Ds = GDALDataset::FromHandle(
      GDALOpenEx(path.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
  auto fail = [&](const QString& why) {
    error_ = QStringLiteral("Карта \"%1\": %2").arg(path, why);
    return false;
  };
  if (!impl->Ds) {
    const QString msg = QString::fromUtf8(CPLGetLastErrorMsg());
    return fail(msg.isEmpty() ? QStringLiteral("файл не открывается") : msg);
  }
  if (impl->Ds->GetRasterCount() < 1) return fail(QStringLiteral("в файле нет растра"));
  if (impl->Ds->GetGeoTransform(impl->Gt) != CE_None || !GDALInvGeoTransform(impl->Gt, impl->Inv))
    return fail(QStringLiteral("нет привязки к координатам"));

  OGRSpatialReference wgs;
  wgs.SetWellKnownGeogCS("WGS84");
  wgs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  OGRSpatialReference own;
  if (const OGRSpatialReference* srs = impl->Ds->GetSpatialRef())
    own = *srs;
  else
    own = wgs;  // a geotransform alone is taken as degrees of WGS 84
  own.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  impl->ToRaster.reset(OGRCreateCoordinateTransformation(&wgs, &own));
  impl->ToGeo.reset(OGRCreateCoordinateTransformation(&own, &wgs));
  if (!impl->ToRaster || !impl->ToGeo) return fail(QStringLiteral("система координат не поддерживается"));

  impl->Width = impl->Ds->GetRasterXSize();
  impl->Height = impl->Ds->GetRasterYSize();
  const int bands = impl->Ds->GetRasterCount();
  GDALRasterBand* first = impl->Ds->GetRasterBand(1);
  if (bands >= 4 && impl->Ds->GetRasterBand(4)->GetColorInterpretation() == GCI_AlphaBand)
    impl->Pixels = Impl::Kind::Rgba;
  else if (bands >= 3)
    impl->Pixels = Impl::Kind::Rgb;
  else if (const GDALColorTable* ct = first->GetColorTable()) {
    impl->Pixels = Impl::Kind::Palette;
    for (int i = 0; i < std::min(256, ct->GetColorEntryCount()); ++i) {
      const GDALColorEntry* e = ct->GetColorEntry(i);
      impl->Colors.push_back(qRgba(e->c1, e->c2, e->c3, e->c4));
    }
    while (impl->Colors.size() < 256) impl->Colors.push_back(qRgb(255, 255, 255));
  }
  d_ = std::move(impl);
  // The whole map fits the view at first.
  cx_ = d_->Width / 2.0;
  cy_ = d_->Height / 2.0;
  zoom_ = std::max(double(d_->Width) / std::max(1, size_.width()), double(d_->Height) / std::max(1, size_.height()));
  return true;
}

void TMapView::SetViewSize(QSize size) { size_ = QSize(std::max(1, size.width()), std::max(1, size.height())); }

bool TMapView::RasterToGeo(double px, double py, TGeoPoint& out) const {
  if (!IsOpen()) return false;
  const double* g = d_->Gt;
  double x = g[0] + px * g[1] + py * g[2];
  double y = g[3] + px * g[4] + py * g[5];
  if (!d_->ToGeo->Transform(1, &x, &y)) return false;
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  out = {y, x};
  return true;
}

bool TMapView::GeoToRaster(double lat, double lon, double& px, double& py) const {
  if (!IsOpen() || !std::isfinite(lat) || !std::isfinite(lon)) return false;
  double x = lon, y = lat;
  if (!d_->ToRaster->Transform(1, &x, &y)) return false;
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  const double* v = d_->Inv;
  px = v[0] + x * v[1] + y * v[2];
  py = v[3] + x * v[4] + y * v[5];
  return true;
}

double TMapView::MetresPerRasterPixel() const {
  TGeoPoint a, b;
  if (RasterToGeo(cx_, cy_, a) && RasterToGeo(cx_ + 1, cy_, b)) {
    const double m = DistanceMetres(a.Lat, a.Lon, b.Lat, b.Lon);
    if (m > 0 && std::isfinite(m)) return m;
  }
  return 1;
}

double TMapView::CurScale() const {
  if (!IsOpen()) return 0;
  return MetresPerRasterPixel() * zoom_ / (kMetresPerInch / dpi_);
}

void TMapView::SetCurScale(double scale) {
  if (!IsOpen() || !(scale > 0) || !std::isfinite(scale)) return;
  const double most = 4.0 * std::max(d_->Width, d_->Height) / std::min(size_.width(), size_.height());
  zoom_ = std::clamp(scale * (kMetresPerInch / dpi_) / MetresPerRasterPixel(), 1.0 / 32, std::max(1.0, most));
}

void TMapView::CenterOn(double lat, double lon) {
  double px, py;
  if (GeoToRaster(lat, lon, px, py)) {
    cx_ = px;
    cy_ = py;
  }
}

TGeoPoint TMapView::CurrentCenter() const {
  TGeoPoint p;
  RasterToGeo(cx_, cy_, p);
  return p;
}

bool TMapView::GeoToScreen(double lat, double lon, QPointF& out) const {
  double px, py;
  if (!GeoToRaster(lat, lon, px, py)) return false;
  out = QPointF((px - cx_) / zoom_ + size_.width() / 2.0, (py - cy_) / zoom_ + size_.height() / 2.0);
  return true;
}

void TMapView::GeoToScreen(std::span<QPointF> points) const {
  const double nan = std::nan("");
  if (!IsOpen()) {
    for (QPointF& p : points) p = QPointF(nan, nan);
    return;
  }
  std::vector<double> x(points.size()), y(points.size());
  std::vector<int> ok(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    x[i] = points[i].y();
    y[i] = points[i].x();
  }
  d_->ToRaster->Transform(points.size(), x.data(), y.data(), nullptr, ok.data());
  const double* v = d_->Inv;
  for (size_t i = 0; i < points.size(); ++i) {
    if (!ok[i] || !std::isfinite(x[i]) || !std::isfinite(y[i])) {
      points[i] = QPointF(nan, nan);
      continue;
    }
    const double px = v[0] + x[i] * v[1] + y[i] * v[2];
    const double py = v[3] + x[i] * v[4] + y[i] * v[5];
    points[i] = QPointF((px - cx_) / zoom_ + size_.width() / 2.0, (py - cy_) / zoom_ + size_.height() / 2.0);
  }
}

bool TMapView::ScreenToGeo(double x, double y, TGeoPoint& out) const {
  return RasterToGeo(cx_ + (x - size_.width() / 2.0) * zoom_, cy_ + (y - size_.height() / 2.0) * zoom_, out);
}

TGeoText TMapView::ScreenToGeo(double x, double y) const {
  TGeoPoint p;
  if (!ScreenToGeo(x, y, p)) return {};
  return {QString::asprintf("%8.6f", p.Lat), QString::asprintf("%9.6f", p.Lon), true};
}

double TMapView::DistanceMetres(double lat1, double lon1, double lat2, double lon2) {
  double s12 = 0;
  GeographicLib::Geodesic::WGS84().Inverse(lat1, lon1, lat2, lon2, s12);
  return s12;
}

int TMapView::Distance(const double points[4]) {
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(points[i])) return 0;
  if (std::abs(points[0]) > 90 || std::abs(points[2]) > 90) return 0;
  const double m = DistanceMetres(points[0], points[1], points[2], points[3]);
  return std::isfinite(m) ? int(std::lround(m * 10)) : 0;
}

void TMapView::Render(QPainter& p) const {
  p.fillRect(QRect(QPoint(0, 0), size_), Qt::white);
  if (!IsOpen()) return;
  const double w2 = size_.width() / 2.0, h2 = size_.height() / 2.0;
  // The screen pixels the raster covers, and the raster window behind them.
  const int bx0 = std::max(0, int(std::ceil((0 - cx_) / zoom_ + w2)));
  const int by0 = std::max(0, int(std::ceil((0 - cy_) / zoom_ + h2)));
  const int bx1 = std::min(size_.width(), int(std::floor((d_->Width - cx_) / zoom_ + w2)));
  const int by1 = std::min(size_.height(), int(std::floor((d_->Height - cy_) / zoom_ + h2)));
  const int bw = bx1 - bx0, bh = by1 - by0;
  if (bw <= 0 || bh <= 0) return;
  const double rx0 = std::clamp(cx_ + (bx0 - w2) * zoom_, 0.0, double(d_->Width));
  const double ry0 = std::clamp(cy_ + (by0 - h2) * zoom_, 0.0, double(d_->Height));
  const double rxs = std::min(bw * zoom_, d_->Width - rx0);
  const double rys = std::min(bh * zoom_, d_->Height - ry0);
  if (rxs <= 0 || rys <= 0) return;

  GDALRasterIOExtraArg extra;
  INIT_RASTERIO_EXTRA_ARG(extra);
  extra.eResampleAlg = GRIORA_NearestNeighbour;
  extra.bFloatingPointWindowValidity = TRUE;
  extra.dfXOff = rx0;
  extra.dfYOff = ry0;
  extra.dfXSize = rxs;
  extra.dfYSize = rys;
  const int nx = int(std::floor(rx0)), ny = int(std::floor(ry0));
  const int nxs = std::max(1, std::min(d_->Width - nx, int(std::ceil(rx0 + rxs)) - nx));
  const int nys = std::max(1, std::min(d_->Height - ny, int(std::ceil(ry0 + rys)) - ny));

  QImage img;
  CPLErr err = CE_Failure;
  QuietErrors quiet;
  switch (d_->Pixels) {
    case Impl::Kind::Rgb:
    case Impl::Kind::Rgba: {
      const bool alpha = d_->Pixels == Impl::Kind::Rgba;
      img = QImage(bw, bh, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
      img.fill(Qt::white);
      int bands[4] = {1, 2, 3, 4};
      err = d_->Ds->RasterIO(GF_Read, nx, ny, nxs, nys, img.bits(), bw, bh, GDT_Byte, alpha ? 4 : 3, bands, 4,
                             img.bytesPerLine(), 1, &extra);
      break;
    }
    case Impl::Kind::Palette:
    case Impl::Kind::Gray: {
      const bool palette = d_->Pixels == Impl::Kind::Palette;
      img = QImage(bw, bh, palette ? QImage::Format_Indexed8 : QImage::Format_Grayscale8);
      if (palette) img.setColorTable(d_->Colors);
      err = d_->Ds->GetRasterBand(1)->RasterIO(GF_Read, nx, ny, nxs, nys, img.bits(), bw, bh, GDT_Byte, 1,
                                               img.bytesPerLine(), &extra);
      break;
    }
  }
  if (err != CE_None) {  // an unreadable part of the map stays white
    renderError_ = QStringLiteral("Карта \"%1\": %2").arg(name_, QString::fromUtf8(CPLGetLastErrorMsg()));
    return;
  }
  renderError_.clear();
  p.drawImage(QRect(bx0, by0, bw, bh), img);
}

QImage TMapView::RenderImage() const {
  QImage img(size_, QImage::Format_RGB32);
  QPainter p(&img);
  Render(p);
  return img;
}

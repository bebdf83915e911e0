#pragma once
// The map control's engine, free of widgets: a georeferenced raster read with GDAL (any raster it
// opens with a geotransform or projection: GeoTIFF, MBTiles ...), drawn at any zoom from its
// overviews, with geographic <-> screen conversion through GDAL/PROJ from WGS 84 latitude and
// longitude to the raster's own system and geodesic distances on WGS 84 (GeographicLib).
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>
#include <memory>
#include <span>

class QPainter;

struct TGeoPoint {
  double Lat = 0;
  double Lon = 0;
};

struct TGeoText {
  QString Lat;  // "%.6f" degrees
  QString Lon;
  bool Ok = false;  // false outside the map's coordinate system
};

class TMapView {
 public:
  TMapView();
  ~TMapView();
  TMapView(const TMapView&) = delete;
  TMapView& operator=(const TMapView&) = delete;

  // Opens the map file; an empty name closes the map. False with Error() when the file cannot be
  // opened or carries no georeference (the previous map is closed either way).
  bool SetMapName(const QString& path);
  QString MapName() const { return name_; }
  bool IsOpen() const;
  QString Error() const { return error_; }
  QSize RasterSize() const;

  // Size of the control in pixels and its resolution (dots per inch) for the scale.
  void SetViewSize(QSize size);
  QSize ViewSize() const { return size_; }
  void SetDpi(double dpi) { dpi_ = dpi > 0 ? dpi : 96; }

  // Scale denominator at the screen's resolution in the view's centre. Setting it zooms around
  // the centre; the control keeps it within what the raster allows (read it back).
  double CurScale() const;
  void SetCurScale(double scale);

  void CenterOn(double lat, double lon);
  TGeoPoint CurrentCenter() const;
  // false when the point cannot be expressed in the map's system.
  bool GeoToScreen(double lat, double lon, QPointF& out) const;
  // Many points at once (drawing): lat in x, lon in y on input, screen pixels on output.
  // Points that cannot be converted become NaN.
  void GeoToScreen(std::span<QPointF> points) const;
  TGeoText ScreenToGeo(double x, double y) const;
  bool ScreenToGeo(double x, double y, TGeoPoint& out) const;

  // Geodesic distance on WGS 84 in tenths of a metre (divided by 10 000 it is km); the points
  // are latitude 1, longitude 1, latitude 2, longitude 2.
  static int Distance(const double points[4]);
  static double DistanceMetres(double lat1, double lon1, double lat2, double lon2);

  // Draws the raster part of the view (the whole control area; outside the map stays white).
  void Render(QPainter& p) const;
  QImage RenderImage() const;
  // The reason the last Render left the map white (a read error of the file), empty when it drew.
  QString RenderError() const { return renderError_; }

 private:
  bool RasterToGeo(double px, double py, TGeoPoint& out) const;
  bool GeoToRaster(double lat, double lon, double& px, double& py) const;
  double MetresPerRasterPixel() const;

  struct Impl;
  std::unique_ptr<Impl> d_;
  QString name_, error_;
  mutable QString renderError_;
  QSize size_{640, 480};
  double dpi_ = 96;
  double cx_ = 0, cy_ = 0;  // view centre in raster pixels
  double zoom_ = 1;         // raster pixels per screen pixel
};

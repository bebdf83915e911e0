// The map control's engine on a real GeoTIFF: conversions, scale, distances, drawing, bad files.
#include <QFile>
#include <cmath>

#include "tests/map/MapTestKit.h"
#include "views/map/MapView.h"

namespace {

TEST(MapDistance, GeodesicOnWgs84InTenthsOfAMetre) {
  struct Case {
    double lat1, lon1, lat2, lon2;
    double metres;
  };
  const Case cases[] = {
      {40.6, -73.8, 51.6, -0.5, 5551759.400},  // JFK - Heathrow, GeographicLib's own example
      {0, 0, 0, 1, 111319.491},                // one degree of the equator
      {0, 0, 1, 0, 110574.389},                // one degree of the meridian from the equator
      {55.75, 37.6, 55.75, 37.6, 0},
  };
  for (const Case& c : cases) {
    const double p[4] = {c.lat1, c.lon1, c.lat2, c.lon2};
    EXPECT_NEAR(TMapView::Distance(p), c.metres * 10, 1) << c.lat1 << " " << c.lon1;
  }
  const double bad[4] = {95, 0, 0, 0};
  EXPECT_EQ(TMapView::Distance(bad), 0);
  const double nan[4] = {std::nan(""), 0, 0, 0};
  EXPECT_EQ(TMapView::Distance(nan), 0);
}

class MapViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view.SetMapName(map.Path)) << view.Error().toStdString();
    view.SetViewSize(QSize(400, 300));
  }
  TTestMap map;
  TMapView view;
};

TEST_F(MapViewTest, ScreenAndGeographicRoundTrips) {
  view.SetCurScale(20000);
  double lat, lon;
  map.Geo(256, 256, lat, lon);
  view.CenterOn(lat, lon);
  const TGeoPoint c = view.CurrentCenter();
  EXPECT_NEAR(c.Lat, lat, 1e-9);
  EXPECT_NEAR(c.Lon, lon, 1e-9);
  QPointF s;
  ASSERT_TRUE(view.GeoToScreen(lat, lon, s));
  EXPECT_NEAR(s.x(), 200, 1e-6);
  EXPECT_NEAR(s.y(), 150, 1e-6);

  const QPointF points[] = {{0, 0}, {399, 299}, {13.5, 250.25}, {-100, 500}};
  for (const QPointF& p : points) {
    TGeoPoint g;
    ASSERT_TRUE(view.ScreenToGeo(p.x(), p.y(), g));
    QPointF back;
    ASSERT_TRUE(view.GeoToScreen(g.Lat, g.Lon, back));
    EXPECT_NEAR(back.x(), p.x(), 1e-6);
    EXPECT_NEAR(back.y(), p.y(), 1e-6);
  }
  // The texts carry six decimals.
  const TGeoText t = view.ScreenToGeo(200, 150);
  ASSERT_TRUE(t.Ok);
  EXPECT_EQ(t.Lat, QString::asprintf("%8.6f", lat));
  EXPECT_EQ(t.Lon, QString::asprintf("%9.6f", lon));

  // Many points at once agree with one at a time.
  QPointF many[] = {{lat, lon}, {c.Lat + 0.001, c.Lon - 0.002}};
  view.GeoToScreen(many);
  EXPECT_NEAR(many[0].x(), 200, 1e-6);
  QPointF one;
  view.GeoToScreen(c.Lat + 0.001, c.Lon - 0.002, one);
  EXPECT_NEAR(many[1].x(), one.x(), 1e-6);
  EXPECT_NEAR(many[1].y(), one.y(), 1e-6);
}

TEST_F(MapViewTest, ScaleIsTheDenominatorAtTheScreenResolution) {
  view.SetDpi(96);
  view.SetCurScale(10000);
  EXPECT_NEAR(view.CurScale(), 10000, 1e-6);
  // 1:10000 at 96 dpi: a screen pixel is 2.6458 m on the ground.
  TGeoPoint a, b;
  ASSERT_TRUE(view.ScreenToGeo(100, 150, a));
  ASSERT_TRUE(view.ScreenToGeo(300, 150, b));
  EXPECT_NEAR(TMapView::DistanceMetres(a.Lat, a.Lon, b.Lat, b.Lon), 200 * 0.0254 / 96 * 10000, 0.5);
  // Far beyond the raster the control keeps a scale it can draw.
  view.SetCurScale(1e12);
  EXPECT_GT(view.CurScale(), 0);
  EXPECT_LT(view.CurScale(), 1e9);
}

TEST_F(MapViewTest, DrawsTheRasterAtEveryZoom) {
  double lat, lon;
  map.Geo(256, 256, lat, lon);  // the red block
  for (double scale : {2000.0, 30000.0, 300000.0}) {
    view.SetCurScale(scale);
    view.CenterOn(lat, lon);
    const QImage img = view.RenderImage();
    const QColor c = img.pixelColor(200, 150);
    EXPECT_GT(c.red(), 200) << scale;
    EXPECT_LT(c.green(), 60) << scale;
  }
  // Outside the raster the view is white.
  view.SetCurScale(300000);
  EXPECT_EQ(view.RenderImage().pixelColor(2, 2), QColor(Qt::white));
  EXPECT_TRUE(view.RenderError().isEmpty());
}

TEST(MapViewFiles, FilesWithoutAMapAreRefused) {
  QTemporaryDir dir;
  const QString png = dir.filePath(QStringLiteral("plain.png"));
  QImage img(16, 16, QImage::Format_RGB32);
  img.fill(Qt::blue);
  ASSERT_TRUE(img.save(png));
  const QString junk = dir.filePath(QStringLiteral("junk.tif"));
  {
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("II*\0garbage", 11);
  }
  for (const QString& path : {png, junk, dir.filePath(QStringLiteral("missing.tif"))}) {
    TMapView view;
    EXPECT_FALSE(view.SetMapName(path)) << path.toStdString();
    EXPECT_FALSE(view.IsOpen());
    EXPECT_TRUE(view.Error().contains(path)) << view.Error().toStdString();
    // A closed map draws white and converts nothing.
    QPointF s;
    EXPECT_FALSE(view.GeoToScreen(55, 37, s));
    EXPECT_FALSE(view.ScreenToGeo(1, 1).Ok);
    EXPECT_EQ(view.RenderImage().pixelColor(5, 5), QColor(Qt::white));
  }
}

}  // namespace

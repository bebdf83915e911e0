// bench_map: one full redraw of the map window's control (the raster, 10 000 object markers and
// a 1 000-point track) on a 20 000 x 20 000 pixel GeoTIFF with overviews, at the widest and at
// the closest zoom, and the memory it takes. Goal: under 50 ms a redraw.
// The map is made here once, in a temporary folder (about a minute on a slow machine).
#include <sys/resource.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cpl_conv.h>
#include <cstdio>
#include <ctime>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <vector>

#include "core/processor/MemoryPorts.h"
#include "platform/clock/Clock.h"
#include "views/map/MapFile.h"
#include "views/map/MapLogic.h"

namespace {
using Wall = std::chrono::steady_clock;
constexpr int kSide = 20000;
constexpr int kTile = 256;
const TMapFileArea kArea{55.85, 37.45, 1.5};

double Ms(Wall::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time of this thread: a figure that other programs on a busy machine do not inflate.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double RssMb() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, rss = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = 0;
    std::fclose(f);
  }
  return rss * 4096.0 / (1024 * 1024);
}

double PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

// A town plan: blocks, streets every 200 px, avenues every 1 000 px, in four colours.
bool MakeMap(const QString& path) {
  GDALAllRegister();
  GDALDriver* drv = GetGDALDriverManager()->GetDriverByName("GTiff");
  const char* opts[] = {"TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256", "COMPRESS=DEFLATE", "ZLEVEL=1",
                        "BIGTIFF=IF_SAFER", nullptr};
  GDALDataset* ds = drv->Create(path.toUtf8().constData(), kSide, kSide, 1, GDT_Byte, const_cast<char**>(opts));
  if (!ds) return false;
  double w = kArea.West * 6378137.0 * M_PI / 180;
  double n = 6378137.0 * std::log(std::tan(M_PI / 4 + kArea.North * M_PI / 360));
  double gt[6] = {w, kArea.MetresPerPixel, 0, n, 0, -kArea.MetresPerPixel};
  ds->SetGeoTransform(gt);
  OGRSpatialReference srs;
  srs.importFromEPSG(3857);
  ds->SetSpatialRef(&srs);
  GDALRasterBand* band = ds->GetRasterBand(1);
  GDALColorTable ct;
  const GDALColorEntry colors[] = {{236, 231, 221, 255}, {255, 255, 255, 255}, {150, 150, 150, 255},
                                   {190, 220, 170, 255}};
  for (int i = 0; i < 4; ++i) ct.SetColorEntry(i, &colors[i]);
  band->SetColorTable(&ct);
  std::vector<GByte> tile(kTile * kTile);
  for (int ty = 0; ty < kSide / kTile + 1; ++ty)
    for (int tx = 0; tx < kSide / kTile + 1; ++tx) {
      for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x) {
          const int gx = tx * kTile + x, gy = ty * kTile + y;
          GByte v = 0;
          if (gx % 1000 < 24 || gy % 1000 < 24) v = 2;
          else if (gx % 200 < 8 || gy % 200 < 8) v = 1;
          else if ((gx / 200 + gy / 200) % 7 == 0) v = 3;
          tile[y * kTile + x] = v;
        }
      if (band->WriteBlock(tx, ty, tile.data()) != CE_None) {
        GDALClose(GDALDataset::ToHandle(ds));
        return false;
      }
    }
  int levels[] = {2, 4, 8, 16, 32, 64, 128};
  const CPLErr err = ds->BuildOverviews("NEAREST", 7, levels, 0, nullptr, nullptr, nullptr);
  GDALClose(GDALDataset::ToHandle(ds));
  return err == CE_None;
}

struct NoWindow : IMapWindow {
  void ShowMapWindow() override {}
  void Sync() override {}
  void Redraw() override {}
  void FocusMap() override {}
  bool AskWarning(const QString&) override { return false; }
  void ErrorBox(const QString&) override {}
  void InfoBox(const QString&) override {}
  void SelectPage(int) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("big.tif"));
  const auto made = Wall::now();
  if (!MakeMap(path)) {
    std::fprintf(stderr, "bench_map: the map could not be made in %s\n", qPrintable(dir.path()));
    return 1;
  }
  std::printf("map %d x %d with overviews made in %.1f s\n", kSide, kSide, Ms(Wall::now() - made) / 1000);
  const double rssBefore = RssMb();

  TMapView view;
  if (!view.SetMapName(path)) {
    std::fprintf(stderr, "bench_map: %s\n", qPrintable(view.Error()));
    return 1;
  }
  view.SetViewSize(QSize(926, 500));
  TMapConfig config;
  config.Available = true;
  config.Area = {1, 3351000, 1, 2247000};
  TCards cards(10000);
  for (int i = 0; i < 10000; ++i) {
    TCard& c = cards[i];
    c.Id = i + 1;
    c.Code = 1000 + 4 * i;
    c.Name = QStringLiteral("Объект %1").arg(i + 1);
    c.Status = kStatusArmed;
    c.Moved = i % 50 == 0;
    double lat, lon;
    MapFilePixelToGeo(kArea, 100 + (i % 100) * 198, 100 + (i / 100) * 198, lat, lon);
    c.PosX = QString::asprintf("%8.6f", lat);
    c.PosY = QString::asprintf("%9.6f", lon);
    c.X = lat;
    c.Y = lon;
    if (c.Moved) {
      c.Track[1] = {lat - 0.001, lon - 0.001, 46000};
      c.Track[0] = {lat, lon, 46000 + dt::kMinute};
    }
  }
  TMemoryCardStore store;
  TMemoryUserState user;
  NoWindow window;
  TMapLogic logic(
      cards, view, config, store, user, [](TDeviceMsgs&, TDateTime, TDateTime) {},
      [](const TCard&) { return QColor(Qt::green); }, [](const QString&) {});
  logic.SetWindow(&window);
  logic.FirstShow();
  logic.SetMapMode(kMapTrack);  // keeps the track points
  for (int i = 0; i < 1000; ++i) {
    double lat, lon;
    MapFilePixelToGeo(kArea, 10000 + 8 * (i - 500), 10000 + 6 * (i % 100 - 50), lat, lon);
    logic.TrackPoints().push_back({lat, lon, 46000 + i * dt::kMinute});
  }

  QImage target(view.ViewSize(), QImage::Format_RGB32);
  auto redraw = [&] {
    QPainter p(&target);
    view.Render(p);
    logic.Paint(p);
  };
  double lat, lon;
  MapFilePixelToGeo(kArea, kSide / 2, kSide / 2, lat, lon);
  struct Zoom {
    const char* name;
    double scale;
  };
  for (const Zoom& z : {Zoom{"widest", 1e12}, Zoom{"closest", 1}}) {
    view.CenterOn(lat, lon);
    view.SetCurScale(z.scale);
    const auto cold = Wall::now();
    redraw();  // the first reads the file's blocks
    const double first = Ms(Wall::now() - cold);
    std::vector<double> times, cpu;
    for (int i = 0; i < 15; ++i) {
      const auto t0 = Wall::now();
      const double c0 = CpuMs();
      redraw();
      cpu.push_back(CpuMs() - c0);
      times.push_back(Ms(Wall::now() - t0));
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    const double median = times[times.size() / 2];
    std::printf("full redraw at the %s zoom (1:%.0f): median %.1f ms, worst %.1f ms, first %.1f ms, "
                "CPU median %.1f ms (goal < 50 ms%s)\n",
                z.name, view.CurScale(), median, times.back(), first, cpu[cpu.size() / 2],
                median < 50 ? "" : ", MISSED");
  }
  std::printf("memory: %.1f MB more resident for the map and its drawing, peak %.1f MB\n", RssMb() - rssBefore,
              PeakRssMb());
  return 0;
}

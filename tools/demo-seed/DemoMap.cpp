#include "tools/demo-seed/DemoMap.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <vector>

#include "data/db/MainData.h"
#include "data/settings/IniFile.h"
#include "data/settings/Params.h"
#include "views/map/MapFile.h"

namespace {

// The district: 1600 x 1200 pixels of 2 m (Web Mercator metres) from its north-west corner.
const TMapFileArea kArea{55.755, 37.59, 2.0};
constexpr int kWidth = 1600, kHeight = 1200;
// Calibration of the position reports: step 0 at 55.743 N, 37.59 E; a step is 0.002' of
// latitude (about 3.7 m) and 0.003' of longitude (about 3.1 m). devsim's demo scenario
// drives the car with numbers made for these values.
constexpr int kLattStep = 2, kLongStep = 3, kLatt001m = 3344580, kLong001m = 2255400;
constexpr int kCarCode = 1100;
const char16_t kMapFile[] = u"demo-map.tif";

// Pixel of a position report's numbers.
QPointF ReportPixel(int a, int b) {
  double px, py;
  MapFileGeoToPixel(kArea, (a * kLattStep + kLatt001m) / 60000.0, (b * kLongStep + kLong001m) / 60000.0, px, py);
  return {px, py};
}

QImage DrawDistrict() {
  QImage img(kWidth, kHeight, QImage::Format_RGB32);
  img.fill(QColor(238, 234, 224));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Blocks of houses between the streets, a park and a river.
  p.setPen(Qt::NoPen);
  for (int y = 0; y < kHeight; y += 160)
    for (int x = 0; x < kWidth; x += 200) {
      p.setBrush(((x / 200) * 3 + (y / 160)) % 7 == 2 ? QColor(190, 222, 170) : QColor(214, 206, 196));
      p.drawRect(x + 24, y + 22, 152, 116);
    }
  p.setBrush(QColor(160, 200, 235));
  QPolygon river;
  for (int x = 0; x <= kWidth; x += 100) river << QPoint(x, 1080 + int(40 * std::sin(x / 250.0)));
  for (int x = kWidth; x >= 0; x -= 100) river << QPoint(x, 1140 + int(40 * std::sin(x / 250.0)));
  p.drawPolygon(river);
  // Streets every block, avenues wider.
  for (int x = 0; x <= kWidth; x += 200) {
    p.setPen(QPen(QColor(255, 255, 255), x % 600 == 0 ? 22 : 14));
    p.drawLine(x, 0, x, kHeight);
  }
  for (int y = 0; y <= kHeight; y += 160) {
    p.setPen(QPen(QColor(255, 255, 255), y % 480 == 0 ? 22 : 14));
    p.drawLine(0, y, kWidth, y);
  }
  // The patrol route: the ring road the car drives along (devsim's demo scenario).
  const QPointF ring[] = {ReportPixel(150, 200), ReportPixel(150, 320), ReportPixel(230, 320),
                          ReportPixel(230, 200)};
  p.setPen(QPen(QColor(250, 210, 120), 16));
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(ring, 4);
  return img;
}

}  // namespace

bool PrepareDemoMap(TMainDM& dm, const QString& home, QString* error) {
  const QString map = QDir(home).filePath(QString::fromUtf16(kMapFile));
  if (!QFileInfo::exists(map) && !WriteMapFile(map, DrawDistrict(), kArea, error)) return false;

  TIniFile ini(IniFilePath(dm.ProgramFolder));
  const auto general = QStringLiteral("General"), steps = QStringLiteral("Steps"), zero = QStringLiteral("Zero");
  if (ini.ReadString(general, QStringLiteral("MapName"), QString()).isEmpty()) {
    ini.WriteString(general, QStringLiteral("MapName"), QString::fromUtf16(kMapFile));
    ini.WriteInteger(steps, QStringLiteral("LattStep"), kLattStep);
    ini.WriteInteger(steps, QStringLiteral("LongStep"), kLongStep);
    ini.WriteInteger(zero, QStringLiteral("Latt001m"), kLatt001m);
    ini.WriteInteger(zero, QStringLiteral("Long001m"), kLong001m);
    // The coverage frame: 500 steps around the middle of the report grid.
    const QString lat = QString::asprintf("%.6f", (255 * kLattStep + kLatt001m) / 60000.0);
    const QString lon = QString::asprintf("%.6f", (255 * kLongStep + kLong001m) / 60000.0);
    ini.WriteString(QStringLiteral("Position"), QStringLiteral("Lattitude"), lat);
    ini.WriteString(QStringLiteral("Position"), QStringLiteral("Longitude"), lon);
    if (!ini.Save()) {
      if (error) *error = QStringLiteral("%1 is not written").arg(ini.Path());
      return false;
    }
  }

  fb::Transaction& tx = dm.SelForUpdTransaction;
  {
    fb::Query q(tx, QStringLiteral("select count(*) from Objects where Code = :Code"));
    q.SetInt(QStringLiteral("Code"), kCarCode);
    q.Open();
    const bool haveCar = q.Field(0).AsInt() > 0;
    q.Close();
    if (!haveCar) {
      fb::Query ins(tx, QStringLiteral("insert into Objects (Id, Code, StartCode, ObjectNum, Name, Status, TimeOut, "
                                       "Address, RootCode, VPageId, MsgGroupId, Moved) values (:Id, :Code, 0, 100, "
                                       ":Name, 3, :TimeOut, :Address, 0, 1, 0, 1)"));
      ins.SetInt(QStringLiteral("Id"), dm.NewKey())
          .SetInt(QStringLiteral("Code"), kCarCode)
          .SetString(QStringLiteral("Name"), QStringLiteral("Автомобиль ГБР-1"))
          .SetDateTime(QStringLiteral("TimeOut"), 0)
          .SetString(QStringLiteral("Address"), QStringLiteral("Патруль по кольцу"));
      ins.Execute();
    }
  }
  // Fixed objects without a place get one: a house in a block, spread over the district.
  std::vector<std::pair<int, int>> unplaced;  // Id, Code
  {
    fb::Query q(tx, QStringLiteral("select Id, Code from Objects where (PosX is null or PosX = '') and "
                                   "(Moved is null or Moved = 0) order by Code"));
    for (q.Open(); !q.Eof(); q.Next())
      unplaced.emplace_back(q.Field(QStringLiteral("ID")).AsInt(), q.Field(QStringLiteral("CODE")).AsInt());
  }
  for (const auto& [id, code] : unplaced) {
    const int n = code * 7 % 48;  // a block of 8 x 6
    const double px = (n % 8) * 200 + 60 + (code * 37) % 80, py = (n / 8) * 160 + 50 + (code * 53) % 60;
    double lat, lon;
    MapFilePixelToGeo(kArea, px, py, lat, lon);
    fb::Query u(tx, QStringLiteral("update Objects set PosX = :PosX, PosY = :PosY where Id = :Id"));
    u.SetString(QStringLiteral("PosX"), QString::asprintf("%8.6f", lat))
        .SetString(QStringLiteral("PosY"), QString::asprintf("%9.6f", lon))
        .SetInt(QStringLiteral("Id"), id);
    u.Execute();
  }
  tx.Commit();
  return true;
}

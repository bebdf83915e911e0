// Figures of the viewing windows on an embedded Firebird file:
//  - "Показать" to the filled, coloured object log viewer for one day (about 13 700 records) and
//    for one month (about 420 000 records) out of a log of 10 million rows over two years
//    (goal for a day: under 250 ms);
//  - building the card report of a card with 24 zones and a site plan, both pages painted.
// The 10 M-row database takes minutes to build: it is built once, with the indexes the schema
// gives, and kept in the bench cache ($SIRTAN_BENCH_CACHE, else "bench-cache" beside the
// build's "bin" folder); every run works on a copy of it. It is built again when the schema
// changes. "bench_views quick" builds a log of 200 000 rows in a temporary folder instead.
#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/context/CoreContext.h"
#include "core/records/Card.h"
#include "core/records/EventTypes.h"
#include "core/settings/Settings.h"
#include "data/connect/ConnectDatabase.h"
#include "data/db/MainData.h"
#include "data/fb/Fb.h"
#include "data/schema/Schema.h"
#include "platform/paths/ProgramFolder.h"
#include "views/objectlog/forms/ObjectLogForm.h"
#include "views/print/forms/PrintService.h"
#include "views/reports/CardReport.h"
#include "platform/threads/ThreadHost.h"

namespace {

using Steady = std::chrono::steady_clock;
double msSince(Steady::time_point t) { return std::chrono::duration<double, std::milli>(Steady::now() - t).count(); }

constexpr int kCards = 10000;
constexpr long kRows = 10000000;
constexpr double kRowsPerDay = kRows / 730.0;  // 10 M rows over two years
const TDateTime kBase = dt::encodeDate(2023, 1, 1);

void LoadTypes(TEventTypes& types) {
  for (int c = 0; c <= 255; ++c) {
    TEventType* t = types.Find(c);
    t->Name = QStringLiteral("Событие %1").arg(c);
    t->MsgType = c % 10 == 1 ? 3 : c % 10 == 2 ? -3 : c % 10 == 3 ? 4 : 0;
  }
}

// What a cached database was built from: the rows and the schema's statements.
QByteArray FixtureKey(long rows) {
  QCryptographicHash h(QCryptographicHash::Sha1);
  h.addData(QByteArray::number(qlonglong(rows)) + ' ' + QByteArray::number(kCards) + '\n');
  h.addData(schema::DatabaseDdl().join(u'\n').toUtf8());
  return h.result().toHex();
}

// The object log's own indexes (not those of constraints), switched off while the rows go in
// and rebuilt after, as a bulk load does.
void SetLogIndexes(fb::Database& db, bool active) {
  fb::Transaction tx(db, fb::TxMode::ReadCommitted);
  QStringList names;
  fb::Query q(tx, QStringLiteral(
                      "select i.rdb$index_name from rdb$indices i where i.rdb$relation_name = 'OBJECTLOG' and "
                      "coalesce(i.rdb$system_flag, 0) = 0 and not exists (select 1 from rdb$relation_constraints c "
                      "where c.rdb$index_name = i.rdb$index_name)"));
  for (q.Open(); !q.Eof(); q.Next()) names << q.Field(0).AsString().trimmed();
  q.Close();
  tx.Commit();
  for (const QString& name : names) {
    // Names read from the database's own catalogue, not from input.
    fb::ExecSql(tx, QStringLiteral("alter index %1 %2").arg(name, active ? QStringLiteral("active") : QStringLiteral("inactive")));
    tx.Commit();
  }
}

// A new database in folder with `rows` log rows, day after day from kBase on.
bool BuildLog(const QString& folder, long rows) {
  const auto t0 = Steady::now();
  try {
    fb::Database db;
    db.SetName(folder + QStringLiteral("/sirtan.gdb"));
    db.SetCredentials(QStringLiteral("SYSDBA"), QStringLiteral("masterkey"));
    schema::CreateDatabase(db, QStringLiteral("bench"));
    db.Close();
    // Forced writes off while filling (millions of rows wait on the disk otherwise), on again after.
    db.OpenSettingForcedWrites(false);
    SetLogIndexes(db, false);
    {
      fb::Transaction tx(db, fb::TxMode::ReadCommitted);
      fb::Query q(tx, QStringLiteral("insert into ObjectLog(MsgDate, Object_Id, Msg_Id, Oper_Id) values (:MD,:O,:M, null)"));
      for (long r = 0; r < rows; ++r) {
        q.SetDateTime(QStringLiteral("MD"), kBase + r / kRowsPerDay)
            .SetInt(QStringLiteral("O"), 1001 + r % kCards)
            .SetInt(QStringLiteral("M"), r % 256);
        q.Execute();
        if (r % 100000 == 99999) tx.CommitAndRestart();
      }
      tx.Commit();
    }
    const double insertMs = msSince(t0);
    SetLogIndexes(db, true);
    db.Close();
    db.OpenSettingForcedWrites(true);
    db.Close();
    std::printf("    built %ld OBJECTLOG rows (%.0f per day): inserted in %.0f s, indexed in %.0f s\n", rows, kRowsPerDay,
                insertMs / 1000, (msSince(t0) - insertMs) / 1000);
    return true;
  } catch (const fb::Error& e) {
    std::printf("building the log failed: %s\n", qPrintable(e.Message()));
    return false;
  }
}

// The cached 10 M-row database, built when missing or made for another schema.
bool CachedLog(QString* file) {
  QString cache = qEnvironmentVariable("SIRTAN_BENCH_CACHE");
  if (cache.isEmpty()) cache = QCoreApplication::applicationDirPath() + QStringLiteral("/../bench-cache");
  const QString folder = QDir::cleanPath(cache + QStringLiteral("/views-log"));
  const QString marker = folder + QStringLiteral("/fixture.txt");
  const QByteArray key = FixtureKey(kRows);
  *file = folder + QStringLiteral("/sirtan.gdb");
  {
    QFile m(marker);
    if (m.open(QIODevice::ReadOnly) && m.readAll().trimmed() == key && QFile::exists(*file)) {
      std::printf("    the %ld-row log from the cache %s\n", kRows, qPrintable(folder));
      return true;
    }
  }
  std::printf("    building the %ld-row log once into %s (minutes)\n", kRows, qPrintable(folder));
  QDir(folder).removeRecursively();
  if (!QDir().mkpath(folder) || !BuildLog(folder, kRows)) return false;
  QFile m(marker);
  if (!m.open(QIODevice::WriteOnly) || m.write(key + '\n') < 0) {
    std::printf("cannot write %s\n", qPrintable(marker));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const bool quick = argc > 1 && QByteArray(argv[1]) == "quick";
  QTemporaryDir dir;
  if (quick) {
    if (!BuildLog(dir.path(), 200000)) return 1;
  } else {
    QString cached;
    if (!CachedLog(&cached)) return 1;
    if (!QFile::copy(cached, dir.filePath(QStringLiteral("sirtan.gdb")))) {
      std::printf("cannot copy %s\n", qPrintable(cached));
      return 1;
    }
  }

  TCoreContext ctx;
  TCards& Cards = ctx.Cards;
  ctx.Settings.ReadLogCommon = true;
  ctx.Settings.ReadLogExternal = false;
  ctx.Settings.ReadLogFiles = false;
  TThreadHost threads;
  TMainDM dm(ctx.Settings, dir.path(), threads);
  dm.LogSink = [](const QString& t) { std::fprintf(stderr, "%s\n", qPrintable(t)); };
  dm.SetDatabaseNames();
  if (ConnectDatabase(dm, ctx) != 1) {
    std::printf("cannot connect to the database\n");
    return 1;
  }
  LoadTypes(ctx.EventTypes);
  for (int i = 0; i < kCards; ++i) {
    TCard c;
    c.Code = 1001 + i;
    c.Name = QStringLiteral("Объект %1").arg(i);
    Cards.push_back(c);
  }
  ctx.CardsChanged();
  const TDateTime base = kBase;

  TObjectLogView view(ctx, [&dm](TDeviceMsgs& list, TDateTime since, TDateTime till) {
    ReadObjectLogOrThrow(dm, list, since, till);
  });
  TPdfFilePrintService printer(dir.path());
  TFObjectLog form(view, ctx.EventTypes, ctx.Settings, printer, nullptr, dm.Boxes());
  form.resize(900, 600);
  form.ShowFullLog();
  // One day: five days, the first alone and the median.
  std::vector<double> ms;
  for (int day : {3, 5, 7, 9, 11}) {
    form.PageControl1->setCurrentIndex(0);
    form.MC->setSelectedDate(dt::toQDate(base + day));
    const auto t0 = Steady::now();
    form.BShowClick();
    QCoreApplication::processEvents();
    ms.push_back(msSince(t0));
  }
  const int lines = form.MLog->document()->blockCount();
  const double first = ms[0];
  std::sort(ms.begin(), ms.end());
  std::printf("object log viewer, one day: \"Показать\" to %d coloured lines: first %.0f ms, median of 5 days %.0f ms (goal < 250 ms)\n",
              lines, first, ms[2]);

  // One month: three calendar months, the median.
  std::vector<double> monthMs;
  int monthLines = 0;
  for (int month : {2, 3, 4}) {
    form.PageControl1->setCurrentIndex(1);
    const QDate since(2023, month, 1);
    form.dtpSince->setDate(since);
    form.dtpTill->setDate(since.addMonths(1).addDays(-1));
    const auto t0 = Steady::now();
    form.BShowClick();
    QCoreApplication::processEvents();
    monthMs.push_back(msSince(t0));
    monthLines = std::max(monthLines, form.MLog->document()->blockCount());
  }
  std::sort(monthMs.begin(), monthMs.end());
  std::printf("object log viewer, one month: \"Показать\" to up to %d coloured lines: median of 3 months %.0f ms (%.0f .. %.0f)\n",
              monthLines, monthMs[1], monthMs[0], monthMs[2]);

  // The card report of a card with 24 zones and a site plan.
  TCard card = Cards[0];
  for (int z = 1; z <= 24; ++z) {
    TZone zone;
    zone.Id = z;
    zone.Name = QStringLiteral("Зона %1").arg(z);
    zone.Lock = QStringLiteral("Взята");
    zone.Unlock = QStringLiteral("Снята");
    card.Zones.push_back(zone);
  }
  TCardReportInfo info;
  info.Address = QStringLiteral("ул. Ленина, 5");
  info.Notes = QStringLiteral("Ключи у сторожа");
  info.Plan = QImage(1600, 1200, QImage::Format_RGB32);
  info.Plan.fill(Qt::white);
  {
    QPainter p(&info.Plan);
    for (int i = 0; i < 40; ++i) p.drawRect(20 * i, 15 * i, 1600 - 40 * i, 1200 - 30 * i);
  }
  std::vector<double> reportMs;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = Steady::now();
    TCardReport report(card, QStringLiteral("Информация об объекте"), info, {}, {});
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&out);
    report.Paint(&pdf);
    reportMs.push_back(msSince(t0));
  }
  std::sort(reportMs.begin(), reportMs.end());
  std::printf("card report with 24 zones and a site plan, built and both pages painted: median of 5 %.0f ms\n",
              reportMs[2]);
  Cards.clear();
  ctx.CardsChanged();
  return 0;
}

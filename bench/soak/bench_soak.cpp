// Memory soak: 500 000 events through AcceptEvent -> ProcessEvent with the real database ports
// (retransmitter check, card status, object log into an embedded Firebird file) and the real
// main window's board (card panels and the running message list, offscreen), the resident
// memory printed every 50 000 events. Goal: after the first 50 000 it stays within 10 MB.
// The engine's page cache (1024 pages of 8 KB, set in a new database's header) fills while the
// file grows and then stays: the growth over the second half of the run shows whether anything
// still grows per event.
//   bench_soak [events]        SOAK_MON=1 adds the engine's own memory statistics
//                              (MON$MEMORY_USAGE) at every step.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "core/board/forms/MainForm.h"
#include "core/context/CoreContext.h"
#include "core/processor/EventProcessor.h"
#include "core/processor/MemoryPorts.h"
#include "core/records/Card.h"
#include "core/settings/Settings.h"
#include "data/catalogues/Catalogues.h"
#include "data/connect/ConnectDatabase.h"
#include "data/db/MainData.h"
#include "data/fb/Fb.h"
#include "data/objectlog/DbPorts.h"
#include "platform/clock/Clock.h"
#include "platform/paths/ProgramFolder.h"
#include "platform/threads/ThreadHost.h"

namespace {

constexpr int kCards = 1000;
constexpr int kStep = 50000;

// Resident set size in kB, from /proc/self/status.
long residentKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

void fillCards(TMainDM& dm) {
  fb::Transaction tx(dm.InternalDatabase, fb::TxMode::ReadCommitted);
  fb::Query obj(tx, "insert into objects (id, code, name, status, timeout) values (:Id, :Code, :Name, 3, :T)");
  for (int i = 1; i <= kCards; ++i) {
    obj.SetInt("Id", i).SetInt("Code", 1000 + i).SetString("Name", QStringLiteral("Объект %1").arg(i))
        .SetDateTime("T", dt::kHour);
    obj.Execute();
  }
  tx.Commit();
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int events = argc > 1 ? QByteArray(argv[1]).toInt() : 500000;
  QTemporaryDir dir;
  TCoreContext ctx;
  ctx.Settings.LogType = 1;
  TThreadHost threads;
  TMainDM dm(ctx.Settings, dir.path(), threads);
  dm.LogSink = [](const QString& t) { std::fprintf(stderr, "%s\n", qPrintable(t)); };
  dm.SetDatabaseNames();
  if (ConnectDatabase(dm, ctx) != 1) {
    std::printf("cannot create the database\n");
    return 1;
  }
  dm.WaitLogStored();
  fillCards(dm);
  dm.InternalDatabaseAfterConnect();
  ctx.Cards = LoadCards(dm);
  ctx.CardsChanged();

  TDbPorts db(dm);
  TProcessorPorts ports;
  db.PlugInto(ports);
  TEventProcessor processor(ctx);
  TMainForm form(processor, ctx);
  form.BuildPages();
  form.show();
  ports.Board = &form;
  processor.SetPorts(ports);
  processor.Reset(Now());

  std::printf("events   resident MB   growth since 50 000 (MB)   events/s\n");
  const long start = residentKb();
  std::printf("%7d   %8.1f\n", 0, start / 1024.0);
  long at50k = -1;
  long worst = 0;
  long atHalf = -1, last = 0;
  const int codes[] = {0, 88, 20, 55, 18};
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < events; ++i) {
    TDeviceMsg m;
    m.MsgDate = Now();
    m.ObjCode = 1001 + i % kCards;
    m.MsgCode = codes[(i / kCards) % 5];
    m.Direct = 0;  // relayed: the retransmitter check runs for every event
    m.RetrNo = 1 + i % 4;
    m.Channel = kChannelSerial;
    processor.AcceptEvent(m);
    // The in-memory stand-ins (alarm cards, SMS queue, message list) keep what they get;
    // emptied now and then as the console's windows and modem queue are.
    if ((i + 1) % 10000 == 0) processor.MemoryPorts().ClearRecords();
    // The data module's idle commits run from its timer in the console.
    if ((i + 1) % 1000 == 0) {
      dm.Tick();
      QApplication::processEvents();
    }
    if ((i + 1) % kStep == 0) {
      const long rss = residentKb();
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      t0 = std::chrono::steady_clock::now();
      if (at50k < 0) at50k = rss;
      worst = std::max(worst, rss - at50k);
      if (atHalf < 0 && i + 1 >= events / 2) atHalf = rss;
      last = rss;
      std::printf("%7d   %8.1f   %+10.1f   %10.0f   database file %.1f MB\n", i + 1, rss / 1024.0,
                  (rss - at50k) / 1024.0, kStep / secs, QFileInfo(dm.InternalDatabase.Name()).size() / 1048576.0);
      if (qEnvironmentVariableIsSet("SOAK_MON")) {
        fb::Transaction tx(dm.InternalDatabase, fb::TxMode::ReadCommitted);
        fb::Query q(tx, "select mon$stat_group g, count(*) n, sum(mon$memory_used) u, sum(mon$memory_allocated) a from mon$memory_usage group by 1");
        for (q.Open(); !q.Eof(); q.Next())
          std::printf("   group %d: %d rows used %lld alloc %lld\n", q.Field("G").AsInt(), q.Field("N").AsInt(), (long long)q.Field("U").AsInt64(), (long long)q.Field("A").AsInt64());
        fb::Query q2(tx, "select mon$state, mon$sql_text from mon$statements");
        int n = 0;
        for (q2.Open(); !q2.Eof(); q2.Next()) ++n;
        std::printf("   statements %d\n", n);
        tx.Commit();
      }
    }
  }
  dm.WaitLogStored();
  std::printf("largest growth after the first %d events: %.1f MB (goal <= 10 MB)%s\n", kStep, worst / 1024.0,
              worst <= 10 * 1024 ? "" : "  ** over the goal **");
  if (atHalf >= 0)
    std::printf("growth over the second half of the run: %.1f MB\n", (last - atHalf) / 1024.0);
  dm.Disconnect();
  return 0;
}

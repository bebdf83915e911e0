// Database figures on an embedded Firebird file in a temporary folder:
//  (a) raw prepared inserts into OBJECTLOG in one transaction,
//  (b) events per second through AcceptEvent -> ProcessEvent -> WriteObjectLog with 10 000 cards,
//      timed from the first event until every row is in the database (the journal and its
//      writer included),
//  (c) their ratio (target b >= 0.69 a), both in five rounds taken in turn,
// the time to load 10 000 cards with zones, openings and recipients, and the time to read one
// day out of 10 million OBJECTLOG rows (target <= 100 ms).
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <vector>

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
#include "data/objectlog/ObjectLog.h"
#include "platform/clock/Clock.h"
#include "platform/paths/ProgramFolder.h"
#include "platform/threads/ThreadHost.h"

namespace {

using Steady = std::chrono::steady_clock;
double secondsSince(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Processor time of the whole process (the engine's threads too) so far.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Write calls of this process so far (the engine writes one page per call): with forced writes
// each is a synchronous disk write, which is what a loaded disk makes slow.
long writeCalls() {
  QFile f(QStringLiteral("/proc/self/io"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("syscw:")) return line.mid(6).trimmed().toLong();
  return 0;
}

constexpr int kCards = 10000;
constexpr int kRawInserts = 100000;
constexpr int kEvents = 100000;
constexpr int kRounds = 5;  // raw and event runs, taken in turn
constexpr long kBigRows = 10000000;
constexpr double kBigBuildBudget = 300;  // seconds of building at most
constexpr int kDaysSpan = 730;            // the 10 M rows cover two years

const QString kInsert = QStringLiteral(
    "insert into ObjectLog(MsgDate, Object_Id, Msg_Id, Oper_Id) values (:MD,:O,:M, :Op)");

void fillCards(TMainDM& dm) {
  fb::Transaction tx(dm.InternalDatabase, fb::TxMode::ReadCommitted);
  fb::Query obj(tx, "insert into objects (id, code, name, status, timeout, smss) values (:Id, :Code, :Name, 3, :T, :S)");
  fb::Query zone(tx, "insert into zones (id, object_id, name, zoneactive) values (:Id, :O, :N, 1)");
  fb::Query open(tx, "insert into openings values (:O, :D, :S, :T)");
  fb::Query role(tx, "insert into rolesms (objid, id, phone, msggroup) values (:O, :Id, :P, 1)");
  for (int i = 1; i <= kCards; ++i) {
    obj.SetInt("Id", i).SetInt("Code", 1000 + i).SetString("Name", QStringLiteral("Объект %1").arg(i))
        .SetDateTime("T", dt::kHour).SetString("S", "+70000000001\r\n+70000000002");
    obj.Execute();
    for (int z = 1; z <= 4; ++z) {
      zone.SetInt("Id", z).SetInt("O", i).SetString("N", QStringLiteral("Зона %1").arg(z));
      zone.Execute();
    }
    for (int d = 1; d <= 7; ++d) {
      open.SetInt("O", i).SetInt("D", d).SetDateTime("S", 8 * dt::kHour).SetDateTime("T", 20 * dt::kHour);
      open.Execute();
    }
    for (int r = 1; r <= 2; ++r) {
      role.SetInt("O", i).SetInt("Id", r).SetString("P", QStringLiteral("+7000000%1").arg(r));
      role.Execute();
    }
  }
  tx.Commit();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QTemporaryDir dir;
  TCoreContext ctx;
  TCards& Cards = ctx.Cards;
  auto Settings = [&]() -> TSettings& { return ctx.Settings; };
  TThreadHost threads;
  TMainDM dm(ctx.Settings, dir.path(), threads);
  dm.LogSink = [](const QString& t) { std::fprintf(stderr, "%s\n", qPrintable(t)); };
  dm.SetDatabaseNames();
  if (ConnectDatabase(dm, ctx) != 1) {
    std::printf("cannot create the database\n");
    return 1;
  }

  // (a) raw prepared inserts, one transaction; run in rounds with (b) below, so a machine whose
  // speed drifts (a shared host, a busy disk) weighs on both sides alike.
  double lastRawCpu = 0;  // processor seconds per row of the last round
  dm.WaitLogStored();  // the start record's log transaction holds the table
  auto runRaw = [&](int round) {
    fb::Transaction tx(dm.InternalDatabase, fb::TxMode::Consistency);
    fb::Query q(tx, kInsert);
    // Each round's rows lie on a day of their own in the past, so they neither interleave with
    // another round's rows nor with the events (dated now) in the index by date.
    const TDateTime base = Now() - 1 - round;
    // Warm-up (not counted): the file's first growth and the statement's first executions.
    if (round == 0) {
      for (int i = 0; i < kRawInserts / 5; ++i) {
        q.SetDateTime("MD", base - kRounds + i * dt::kMillisecond).SetInt("O", 1001 + i % kCards).SetInt("M", i % 255).SetNull("Op");
        q.Execute();
      }
      tx.CommitAndRestart();
    }
    const long w0 = writeCalls();
    const double c0 = cpuSeconds();
    const auto t0 = Steady::now();
    for (int i = 0; i < kRawInserts; ++i) {
      q.SetDateTime("MD", base + i * dt::kMillisecond).SetInt("O", 1001 + i % kCards).SetInt("M", i % 255).SetNull("Op");
      q.Execute();
    }
    tx.Commit();
    const double s = secondsSince(t0);
    lastRawCpu = (cpuSeconds() - c0) / kRawInserts;
    std::printf("    raw inserts, round %d: %d rows in %.2f s = %.0f rows/s (%ld page writes, %.1f us of processor time per row)\n",
                round + 1, kRawInserts, s, kRawInserts / s, writeCalls() - w0, lastRawCpu * 1e6);
    return kRawInserts / s;
  };

  // Cards: build once, then time the load.
  {
    dm.WaitLogStored();
    const auto t0 = Steady::now();
    fillCards(dm);
    std::printf("    built %d cards with 4 zones, 7 openings, 2 recipients each in %.2f s\n", kCards, secondsSince(t0));
    dm.SelForUpdTransaction.Commit();
    const auto t1 = Steady::now();
    dm.InternalDatabaseAfterConnect();
    Cards = LoadCards(dm);
    ctx.CardsChanged();
    std::printf("load of %zu cards with zones, openings and recipients: %.0f ms\n", Cards.size(),
                secondsSince(t1) * 1000);
  }

  // (b) events through the processor into the object log; the same stream through the
  // processor's in-memory ports shows what the processor itself costs.
  // burst: events handed over per turn of the event loop (a receiver delivering a burst); the
  // store's writer batches what the journal holds by then.
  double lastCpu = 0;  // processor seconds per event of the last run
  auto runEvents = [&](bool database, int firstCode, int burst, int events) {
    Settings().LogType = 1;
    TDbPorts db(dm);
    TProcessorPorts ports;
    if (database) db.PlugInto(ports);
    TEventProcessor processor(ctx);
    processor.SetPorts(ports);
    processor.Reset(Now());
    const int codes[] = {0, 88, 20, 55, 18, 0, 88, 20, 55, 18};
    const long w0 = writeCalls();
    const double c0 = cpuSeconds();
    const auto t0 = Steady::now();
    for (int i = 0; i < events; ++i) {
      TDeviceMsg m;
      m.MsgDate = Now();
      m.ObjCode = 1001 + i % kCards;
      m.MsgCode = codes[firstCode + (i / kCards) % 5];
      m.Direct = 1;
      m.Channel = kChannelSerial;
      processor.AcceptEvent(m);
      // The in-memory stand-ins (alarm cards, SMS queue, message list) keep what they get;
      // emptied now and then as the console's windows and modem queue are.
      if ((i + 1) % 10000 == 0) processor.MemoryPorts().ClearRecords();
      if ((i + 1) % burst == 0) {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
      }
    }
    dm.WaitLogStored();
    const double r = events / secondsSince(t0);
    lastCpu = (cpuSeconds() - c0) / events;
    if (database)
      std::printf("    %d events in bursts of %d: %.0f events/s, %ld page writes, %.1f us of processor time per event\n",
                  events, burst, r, writeCalls() - w0, lastCpu * 1e6);
    return r;
  };
  const double alone = runEvents(false, 0, kEvents, kEvents);
  // A receiver that delivers faster than the console processes fills the queue: each turn of the
  // loop takes what has come (here 1000 events). Each round is a raw run and an event run back
  // to back; the medians are compared.
  std::vector<double> raw, events, ratios, cpuRatios;
  for (int round = 0; round < kRounds; ++round) {
    raw.push_back(runRaw(round));
    const double rawCpu = lastRawCpu;
    events.push_back(runEvents(true, 1 + round % 5, 1000, kEvents));
    ratios.push_back(events.back() / raw.back());
    cpuRatios.push_back(rawCpu / lastCpu);
  }
  const double rawRate = median(raw), rate = median(events);
  const double rate100 = runEvents(true, 2, 100, kEvents / 5);
  // The same with the event loop never turning (one stream with no pause).
  const double bySecond = runEvents(true, 4, kEvents + 1, kEvents / 5);
  std::printf("(a) raw prepared inserts into OBJECTLOG, one transaction: median of %d rounds %.0f rows/s\n",
              kRounds, rawRate);
  std::printf("(b) events through AcceptEvent -> ProcessEvent -> WriteObjectLog, %d cards: median of %d rounds %.0f events/s\n",
              kCards, kRounds, rate);
  std::printf("(c) ratio b/a = %.2f (median of the rounds' ratios; those of the medians %.2f; target >= 0.69)\n",
              median(ratios), rate / rawRate);
  // The disk shared with other work makes each synchronous page write slow; the ratio of the
  // processor time per row/event shows the same comparison without the waits.
  std::printf("    ratio by processor time per row/event a/b = %.2f (median)\n", median(cpuRatios));
  std::printf("    bursts of 100 events: %.0f events/s\n", rate100);
  std::printf("    one stream without a turn of the event loop: %.0f events/s\n", bySecond);
  std::printf("    the processor alone with its in-memory ports: %.0f events/s\n", alone);
  dm.Disconnect();

  // One day out of 10 million rows ("bench_database quick" stops before it).
  if (argc > 1 && QByteArray(argv[1]) == "quick") return 0;
  {
    const QString big = dir.filePath("big.gdb");
    {
      fb::Database db;
      db.SetName(big);
      db.Create(QStringLiteral("WIN1251"), false);  // a scratch fixture: no synchronous writes
      fb::Transaction tx(db, fb::TxMode::Consistency);
      fb::ExecSql(tx, "create table OBJECTLOG (MSGDATE date, OBJECT_ID integer, MSG_ID integer, OPER_ID integer)");
      tx.Commit();
      fb::Query q(tx, kInsert);
      const TDateTime base = dt::encodeDate(2023, 1, 1);
      const double step = double(kDaysSpan) / kBigRows;
      const auto t0 = Steady::now();
      long rows = 0;
      while (rows < kBigRows) {
        for (int k = 0; k < 100000 && rows < kBigRows; ++k, ++rows) {
          q.SetDateTime("MD", base + rows * step).SetInt("O", 1001 + rows % kCards).SetInt("M", rows % 255).SetNull("Op");
          q.Execute();
        }
        tx.Commit();
        if (secondsSince(t0) > kBigBuildBudget) break;
      }
      const double insertSecs = secondsSince(t0);
      const auto t1 = Steady::now();
      fb::ExecSql(tx, "create index OBJECTLOG_DATE on OBJECTLOG (MSGDATE)");
      tx.Commit();
      std::printf("    built %ld OBJECTLOG rows (%.0f per day) in %.0f s + indexes %.0f s%s\n", rows,
                  kBigRows / double(kDaysSpan), insertSecs, secondsSince(t1),
                  rows < kBigRows ? " (stopped by the ~5 minute building budget: fewer than 10 M rows)" : "");
    }
    dm.InternalDatabase.SetName(big);
    dm.InternalDatabase.Open();
    Settings().ReadLogCommon = true;
    Settings().ReadLogExternal = false;
    Settings().ReadLogFiles = false;
    std::vector<double> ms;
    size_t got = 0;
    for (int day : {100, 200, 300, 400, 500}) {
      const TDateTime d = dt::encodeDate(2023, 1, 1) + day;
      TDeviceMsgs list;
      const auto t0 = Steady::now();
      ReadObjectLog(dm, list, d, d + 1 - dt::kMillisecond);
      ms.push_back(secondsSince(t0) * 1000);
      got = list.size();
    }
    const double first = ms[0];
    std::sort(ms.begin(), ms.end());
    std::printf("read one day (%zu rows) out of the big OBJECTLOG: first %.1f ms, median of 5 days %.1f ms (target <= 100 ms)\n",
                got, first, ms[2]);
  }
  return 0;
}

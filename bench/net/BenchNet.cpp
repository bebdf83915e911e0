// Console network and shared database figures:
//  (a) network lines received, checked and delivered per second, from one peer and from 8
//      peers at once (loopback TCP, the console's processing ticks run back to back);
//  (b) events per second a console logs (handed to its store, until all are in the database)
//      on a Firebird server, by one console and by two consoles at the same time, beside the
//      same console on the embedded engine with a local file;
//  (c) for comparison, plain inserts through one attachment committing every 50 rows.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "comm/net/NetConsoles.h"
#include "data/db/MainData.h"
#include "data/fb/Fb.h"
#include "data/objectlog/ObjectLog.h"
#include "data/schema/Schema.h"
#include "platform/clock/Clock.h"
#include "tests/support/FbServer.h"
#include "platform/threads/ThreadHost.h"

namespace {

double linesPerSecond(int peers, int linesEach) {
  TSettings settings;
  settings.ServerName = "127.0.0.1";
  settings.ServerPort = "0";
  settings.Password_Srv = "Secret7";
  TCards cards;
  long delivered = 0;
  net::TNetPorts ports;
  ports.Deliver = [&](const TDeviceMsg&) { ++delivered; };
  ports.Archive = [](const QString&, int) {};
  net::TNetConsoles netw(settings, cards, ports);
  if (!netw.StartServer().isEmpty()) return 0;
  std::vector<std::unique_ptr<QTcpSocket>> clients;
  for (int i = 0; i < peers; ++i) {
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QHostAddress::LocalHost, netw.ServerPort());
    if (!s->waitForConnected(5000)) return 0;
    clients.push_back(std::move(s));
  }
  QByteArray block;
  for (int i = 0; i < linesEach; ++i)
    block += QStringLiteral("%1,%2,11.12.2026 9:05:00,Secret7\r\n").arg(1001 + i % 2000).arg(i % 250).toLatin1();
  QElapsedTimer t;
  t.start();
  for (auto& c : clients) c->write(block);
  const long total = long(peers) * linesEach;
  while (delivered < total) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    netw.ProcessIncoming();
    for (auto& c : clients) c->readAll();  // the echoes
    if (t.elapsed() > 120000) break;
  }
  return delivered * 1000.0 / std::max<qint64>(1, t.elapsed());
}

// Inserts n log rows through one attachment, committing every 50 as an idle console would.
void logRows(const QString& name, int n, int object) {
  fb::Database db;
  db.SetName(name);
  db.SetCredentials("SYSDBA", "brookvane");
  db.Open();
  fb::Transaction tx(db, fb::TxMode::ReadCommitted);
  fb::Query q(tx, "insert into ObjectLog(MsgDate, Object_Id, Msg_Id, Oper_Id) values (:MD,:O,:M, :Op)");
  for (int i = 0; i < n; ++i) {
    q.SetDateTime("MD", Now()).SetInt("O", object).SetInt("M", i % 250).SetInt("Op", 0);
    q.Execute();
    if (i % 50 == 49) tx.CommitAndRestart();
  }
  tx.Commit();
}

struct LogFigures {
  double one = 0, twoEach = 0, twoTogether = 0;
};

LogFigures logFigures(const QString& name, int n) {
  LogFigures f;
  QElapsedTimer t;
  t.start();
  logRows(name, n, 1);
  f.one = n * 1000.0 / std::max<qint64>(1, t.elapsed());
  std::atomic<qint64> ms[2];
  t.restart();
  std::thread a([&] {
    QElapsedTimer e;
    e.start();
    logRows(name, n, 2);
    ms[0] = e.elapsed();
  });
  std::thread b([&] {
    QElapsedTimer e;
    e.start();
    logRows(name, n, 3);
    ms[1] = e.elapsed();
  });
  a.join();
  b.join();
  const qint64 both = std::max<qint64>(1, t.elapsed());
  f.twoEach = (n * 1000.0 / std::max<qint64>(1, ms[0]) + n * 1000.0 / std::max<qint64>(1, ms[1])) / 2;
  f.twoTogether = 2 * n * 1000.0 / both;
  return f;
}

// A console's data module on `database` (empty: a local file in home), ready to log.
std::unique_ptr<TMainDM> openConsole(TSettings& settings, const QString& home, const QString& database,
                                     TThreadHost& threads) {
  settings.DatabaseName = database;
  settings.LogType = 1;
  auto dm = std::make_unique<TMainDM>(settings, home, threads);
  dm->LogSink = [](const QString& t) { std::fprintf(stderr, "%s\n", qPrintable(t)); };
  dm->SetDatabaseNames();
  if (dm->OpenDatabase() != 1) return nullptr;
  dm->WaitLogStored();
  return dm;
}

// Events per second of consoles logging n events each at once: from the first one handed over
// until every one is in the database.
double consoleRate(std::vector<TMainDM*> consoles, int n) {
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < n; ++i)
    for (size_t c = 0; c < consoles.size(); ++c) {
      TDeviceMsg m;
      m.MsgDate = Now();
      m.ObjCode = 1001 + int(c);
      m.MsgCode = i % 250;
      WriteObjectLog(*consoles[c], m, false, true);
    }
  for (TMainDM* dm : consoles)
    if (!dm->WaitLogStored(std::chrono::seconds(300))) return 0;
  return double(n) * double(consoles.size()) * 1000.0 / std::max<qint64>(1, t.elapsed());
}

struct ConsoleFigures {
  double one = 0, twoTogether = 0;
};

ConsoleFigures consoleFigures(const QString& database, int n) {
  ConsoleFigures f;
  TThreadHost threads;
  QTemporaryDir a, b;
  TSettings sa, sb;
  auto first = openConsole(sa, a.path(), database, threads);
  if (!first) return f;
  f.one = consoleRate({first.get()}, n);
  // The second console on the same database: the embedded engine's local file is one
  // process's, so two consoles there are two files.
  auto second = openConsole(sb, b.path(), database, threads);
  if (!second) return f;
  f.twoTogether = consoleRate({first.get(), second.get()}, n);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::printf("(a) network lines received, checked and delivered\n");
  // Below the console's bound on waiting lines: a peer that sends more at once is cut off.
  std::printf("    1 peer : %10.0f lines/s\n", linesPerSecond(1, 16000));
  std::printf("    8 peers: %10.0f lines/s (all together)\n", linesPerSecond(8, 2000));

  const int n = 3000;
  const int events = 20000;
  QTemporaryDir dir;
  const QString local = dir.filePath("embedded.gdb");
  {
    fb::Database db;
    db.SetName(local);
    db.SetCredentials("SYSDBA", "brookvane");
    schema::CreateDatabase(db, "qxj");
  }
  const ConsoleFigures embConsole = consoleFigures(QString(), events);
  const LogFigures emb = logFigures(local, n);
  TFbServer server("brookvane");
  LogFigures srv;
  ConsoleFigures srvConsole;
  const bool up = server.Start();
  if (up) {
    const QString name = server.DatabaseName(server.Folder() + "/shared.gdb");
    fb::Database db;
    db.SetName(name);
    db.SetCredentials("SYSDBA", "brookvane");
    schema::CreateDatabase(db, "qxj");
    db.Close();
    srvConsole = consoleFigures(name, events);
    srv = logFigures(name, n);
  }
  if (!up) std::printf("    server did not start: %s\n", server.Error().toUtf8().constData());
  std::printf("(b) events a console logs per second (%d per console)   server    embedded\n", events);
  std::printf("    one console                           %9.0f  %9.0f\n", srvConsole.one, embConsole.one);
  std::printf("    two consoles at once, together        %9.0f  %9.0f\n", srvConsole.twoTogether, embConsole.twoTogether);
  std::printf("    server / embedded, one console: %.2f (target >= 0.5)\n",
              embConsole.one > 0 ? srvConsole.one / embConsole.one : 0.0);
  std::printf("(c) plain inserts through one attachment, committing every 50 (%d rows)   server    embedded\n", n);
  std::printf("    one attachment                        %9.0f  %9.0f\n", srv.one, emb.one);
  std::printf("    two at once, each                     %9.0f  %9.0f\n", srv.twoEach, emb.twoEach);
  std::printf("    two at once, together                 %9.0f  %9.0f\n", srv.twoTogether, emb.twoTogether);
  return up ? 0 : 1;
}

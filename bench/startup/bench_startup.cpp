// Start-up of the real console: a program folder with N cards (4 zones, 7 opening days and
// 2 SMS recipients each, on 20 display pages) and M OBJECTLOG rows over the last 30 days; the
// time from the process start to the board being ready (the outside-message socket accepting)
// and the peak resident memory then. Each size is measured three times; the median is printed,
// with the console's own split of that run into phases (its start-up trace).
//   bench_startup [--quick] [--keep DIR] [--runs N] [--console PATH]
//   --quick: the small size only; --keep DIR: the program folders are made in DIR and used
//   again by later runs (filling ten million rows takes a while); --runs N: starts per size;
//   --console PATH: the console program to start (another build, to compare on the same folders).
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "data/fb/Fb.h"
#include "platform/clock/DateTime.h"

namespace {

using Steady = std::chrono::steady_clock;

QString builtConsole() { return QStringLiteral(SIRTAN_BENCH_BIN_DIR "/sirtanpult"); }

bool socketAccepts(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const QByteArray p = QFile::encodeName(path);
  if (size_t(p.size()) >= sizeof(addr.sun_path)) {
    ::close(fd);
    return false;
  }
  std::copy(p.begin(), p.end(), addr.sun_path);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  ::close(fd);
  return ok;
}

long peakRssKb(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  }
  return -1;
}

struct TRun {
  double Seconds = -1;
  long PeakKb = -1;
  QStringList Trace;  // the console's start-up trace lines
};

// The lines of the console's start-up trace in its stderr.
QStringList traceLines(const QString& file) {
  QFile f(file);
  QStringList lines;
  if (!f.open(QIODevice::ReadOnly)) return lines;
  for (const QByteArray& line : f.readAll().split('\n')) {
    const qsizetype at = line.indexOf("start-up trace: ");
    if (at >= 0) lines << QString::fromUtf8(line.mid(at + 16));
  }
  return lines;
}

// Starts the console in home, waits for its socket to accept, notes time and memory, stops it.
TRun startOnce(const QString& console, const QString& home, int timeoutMs = 120000) {
  TRun r;
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("SIRTAN_HOME"), home);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
  env.insert(QStringLiteral("SIRTAN_TRACE_STARTUP"), QStringLiteral("1"));
  p.setProcessEnvironment(env);
  p.setStandardOutputFile(QProcess::nullDevice());
  const QString errFile = home + QStringLiteral("/bench-stderr.txt");
  p.setStandardErrorFile(errFile);
  const QString sock = home + QStringLiteral("/sirtanpult.sock");
  QFile::remove(sock);
  const auto t0 = Steady::now();
  p.start(console, {});
  if (!p.waitForStarted(10000)) return r;
  while (std::chrono::duration<double, std::milli>(Steady::now() - t0).count() < timeoutMs) {
    if (socketAccepts(sock)) {
      r.Seconds = std::chrono::duration<double>(Steady::now() - t0).count();
      r.PeakKb = peakRssKb(p.processId());
      // The trace's last line is written right after the socket listens.
      for (int i = 0; i < 500 && !traceLines(errFile).join(u'\n').contains(QStringLiteral("devices")); ++i)
        ::usleep(2000);
      break;
    }
    if (p.state() == QProcess::NotRunning) break;
    ::usleep(2000);
  }
  ::kill(pid_t(p.processId()), SIGTERM);
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
  }
  r.Trace = traceLines(errFile);
  return r;
}

void fillOpen(fb::Database& db, int cards, long rows);

void fill(const QString& home, int cards, long rows) {
  fb::Database db;
  db.SetName(home + QStringLiteral("/sirtan.gdb"));
  db.SetCredentials(QStringLiteral("SYSDBA"), QStringLiteral("masterkey"));
  // Filled with forced writes off (millions of rows wait on the disk otherwise), then set
  // back on, as the console made it, before any start is timed.
  db.OpenSettingForcedWrites(false);
  fillOpen(db, cards, rows);
  db.Close();
  db.OpenSettingForcedWrites(true);
  fb::Transaction tx(db, fb::TxMode::ReadCommitted);
  fb::Query fw(tx, QStringLiteral("select mon$forced_writes from mon$database"));
  fw.Open();
  if (fw.Eof() || fw.Field(0).AsInt() != 1) throw fb::Error(QStringLiteral("forced writes could not be set back on"));
}

void fillOpen(fb::Database& db, int cards, long rows) {
  fb::Transaction tx(db, fb::TxMode::ReadCommitted);
  {
    fb::Query page(tx, QStringLiteral("insert into VPages (Id, Caption, IsActive) values (:Id, :C, 1)"));
    for (int p = 1; p <= 20; ++p) page.SetInt(QStringLiteral("Id"), p).SetString(QStringLiteral("C"), QStringLiteral("Стр. %1").arg(p)).Execute();
    fb::Query obj(tx, QStringLiteral(
        "insert into Objects (Id, Code, StartCode, Name, Status, TimeOut, Address, SmsS, VPageId, RootCode, MsgGroupId) "
        "values (:Id, :Code, 0, :Name, 3, :T, :A, :S, :P, 0, 0)"));
    fb::Query zone(tx, QStringLiteral("insert into Zones (Id, Object_Id, Name, ZoneActive) values (:Id, :O, :N, 1)"));
    fb::Query open(tx, QStringLiteral("insert into Openings values (:O, :D, :S, :T)"));
    fb::Query role(tx, QStringLiteral("insert into RoleSms (ObjId, Id, Phone, MsgGroup) values (:O, :Id, :Ph, 1)"));
    for (int i = 1; i <= cards; ++i) {
      obj.SetInt(QStringLiteral("Id"), i).SetInt(QStringLiteral("Code"), 1000 + i)
          .SetString(QStringLiteral("Name"), QStringLiteral("Объект %1").arg(i))
          .SetDateTime(QStringLiteral("T"), dt::kHour)
          .SetString(QStringLiteral("A"), QStringLiteral("ул. Садовая, %1").arg(i))
          .SetString(QStringLiteral("S"), QStringLiteral("+70000000001\r\n+70000000002"))
          .SetInt(QStringLiteral("P"), 1 + i % 20);
      obj.Execute();
      for (int z = 1; z <= 4; ++z)
        zone.SetInt(QStringLiteral("Id"), z).SetInt(QStringLiteral("O"), i).SetString(QStringLiteral("N"), QStringLiteral("Зона %1").arg(z)).Execute();
      for (int d = 1; d <= 7; ++d)
        open.SetInt(QStringLiteral("O"), i).SetInt(QStringLiteral("D"), d).SetDateTime(QStringLiteral("S"), 8 * dt::kHour)
            .SetDateTime(QStringLiteral("T"), 20 * dt::kHour).Execute();
      for (int r = 1; r <= 2; ++r)
        role.SetInt(QStringLiteral("O"), i).SetInt(QStringLiteral("Id"), r).SetString(QStringLiteral("Ph"), QStringLiteral("+7000000000%1").arg(r)).Execute();
    }
  }
  tx.Commit();
  // The log: rows spread evenly over the last 30 days, oldest first, a commit every 200 000.
  const TDateTime now = dt::fromQDateTime(QDateTime::currentDateTime());
  const TDateTime first = now - 30;
  const int codes[] = {70, 33, 100, 1, 2, 65, 34};
  std::mt19937 rnd(7);
  fb::Transaction log(db, fb::TxMode::ReadCommitted);
  fb::Query ins(log, QStringLiteral("insert into ObjectLog (MsgDate, Object_Id, Msg_Id, Oper_Id) values (:D, :O, :M, null)"));
  for (long i = 0; i < rows; ++i) {
    ins.SetDateTime(QStringLiteral("D"), first + 30.0 * double(i) / double(std::max(1L, rows)))
        .SetInt(QStringLiteral("O"), 1 + int(rnd() % unsigned(cards)))
        .SetInt(QStringLiteral("M"), codes[rnd() % 7]);
    ins.Execute();
    if (i % 200000 == 199999) log.CommitAndRestart();
  }
  log.Commit();
}

bool prepare(const QString& console, const QString& home, int cards, long rows) {
  // The console creates its database with the schema and the catalogue on first start.
  const TRun first = startOnce(console, home);
  if (first.Seconds < 0) {
    std::printf("the console did not start in %s\n", qPrintable(home));
    return false;
  }
  const auto t0 = Steady::now();
  try {
    fill(home, cards, rows);
  } catch (const fb::Error& e) {
    std::printf("filling the database failed: %s\n", qPrintable(e.Message()));
    return false;
  }
  std::printf("  prepared %d cards and %ld log rows in %.0f s\n", cards, rows,
              std::chrono::duration<double>(Steady::now() - t0).count());
  return true;
}

void measure(const QString& console, int cards, long rows, const QString& keep, int count) {
  QTemporaryDir tmp;
  QString home = tmp.path();
  std::printf("%d cards, %ld log rows over 30 days:\n", cards, rows);
  if (!keep.isEmpty()) {
    home = keep + QStringLiteral("/%1-%2").arg(cards).arg(rows);
    QDir().mkpath(home);
  }
  const QString ready = home + QStringLiteral("/bench-prepared");
  if (!QFile::exists(ready)) {
    if (!prepare(console, home, cards, rows)) return;
    QFile mark(ready);
    if (!mark.open(QIODevice::WriteOnly)) std::printf("  cannot mark %s as prepared\n", qPrintable(home));
  } else {
    std::printf("  using the folder prepared before in %s\n", qPrintable(home));
  }
  std::vector<TRun> runs;
  for (int i = 0; i < count; ++i) runs.push_back(startOnce(console, home));
  std::sort(runs.begin(), runs.end(), [](const TRun& a, const TRun& b) { return a.Seconds < b.Seconds; });
  for (const TRun& r : runs) {
    if (r.Seconds < 0) {
      std::printf("  a start did not finish\n");
      return;
    }
  }
  const TRun& median = runs[runs.size() / 2];
  std::printf("  start to board ready: median %.2f s (min %.2f, max %.2f); peak memory %.0f MB\n",
              median.Seconds, runs.front().Seconds, runs.back().Seconds, double(median.PeakKb) / 1024.0);
  for (const QString& line : median.Trace) std::printf("    %s\n", qPrintable(line));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const QStringList args = app.arguments();
  const bool quick = args.contains(QStringLiteral("--quick"));
  const qsizetype keepAt = args.indexOf(QStringLiteral("--keep"));
  const QString keep = keepAt > 0 ? args.value(keepAt + 1) : QString();
  const qsizetype runsAt = args.indexOf(QStringLiteral("--runs"));
  const int count = std::max(1, runsAt > 0 ? args.value(runsAt + 1).toInt() : 3);
  const qsizetype consoleAt = args.indexOf(QStringLiteral("--console"));
  const QString console = consoleAt > 0 ? args.value(consoleAt + 1) : builtConsole();
  measure(console, 10000, 1000000, keep, count);
  if (!quick) measure(console, 50000, 10000000, keep, count);
  return 0;
}

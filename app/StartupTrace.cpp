#include "app/StartupTrace.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cmath>

#include "core/archives/Archive.h"

namespace {

long ResidentKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return 0;
}

double CpuMs() {
  rusage u{};
  if (::getrusage(RUSAGE_SELF, &u) != 0) return 0;
  auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

// Milliseconds since the process started (the kernel counts its start in clock ticks).
qint64 SinceProcessStartMs() {
  QFile f(QStringLiteral("/proc/self/stat"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray stat = f.readAll();
  // The fields after the command name, which ends with the last ')'; starttime is field 22.
  const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
  const double ticks = fields.value(19).toDouble();
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
  return std::max<qint64>(0, std::llround(nowMs - ticks * 1000.0 / double(::sysconf(_SC_CLK_TCK))));
}

}  // namespace

TStartupTrace::TStartupTrace() : enabled_(qEnvironmentVariableIntValue("SIRTAN_TRACE_STARTUP") != 0) {
  if (!enabled_) return;
  // The clock counts from the process start: loading the libraries and making the application
  // come before this object.
  clock_.start();
  startOffsetMs_ = SinceProcessStartMs();
  Mark(QStringLiteral("libraries loaded, application made"));
}

void TStartupTrace::Mark(const QString& phase) {
  if (!enabled_) return;
  const qint64 ms = startOffsetMs_ + clock_.elapsed();
  const long kb = ResidentKb();
  const double cpu = CpuMs();
  WriteInternalLog(QStringLiteral("start-up trace: %1 at %2 ms, took %3 ms (processor %7 ms); resident %4 MB (%5%6 MB)")
                       .arg(phase)
                       .arg(ms)
                       .arg(ms - lastMs_)
                       .arg(double(kb) / 1024.0, 0, 'f', 1)
                       .arg(kb >= lastKb_ ? QStringLiteral("+") : QString())
                       .arg(double(kb - lastKb_) / 1024.0, 0, 'f', 1)
                       .arg(std::llround(cpu - lastCpuMs_)));
  lastMs_ = ms;
  lastCpuMs_ = cpu;
  lastKb_ = kb;
}

#include "app/StartupTrace.h"

#include <sys/resource.h>

#include <QFile>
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

}  // namespace

TStartupTrace::TStartupTrace() : enabled_(qEnvironmentVariableIntValue("SIRTAN_TRACE_STARTUP") != 0) {
  if (!enabled_) return;
  clock_.start();
  lastKb_ = ResidentKb();
  lastCpuMs_ = CpuMs();
}

void TStartupTrace::Mark(const QString& phase) {
  if (!enabled_) return;
  const qint64 ms = clock_.elapsed();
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

#include "app/StartupTrace.h"

#include <QFile>

#include "core/archives/Archive.h"

namespace {

long ResidentKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return 0;
}

}  // namespace

TStartupTrace::TStartupTrace() : enabled_(qEnvironmentVariableIntValue("SIRTAN_TRACE_STARTUP") != 0) {
  if (!enabled_) return;
  clock_.start();
  lastKb_ = ResidentKb();
}

void TStartupTrace::Mark(const QString& phase) {
  if (!enabled_) return;
  const qint64 ms = clock_.elapsed();
  const long kb = ResidentKb();
  WriteInternalLog(QStringLiteral("start-up trace: %1 at %2 ms, took %3 ms; resident %4 MB (%5%6 MB)")
                       .arg(phase)
                       .arg(ms)
                       .arg(ms - lastMs_)
                       .arg(double(kb) / 1024.0, 0, 'f', 1)
                       .arg(kb >= lastKb_ ? QStringLiteral("+") : QString())
                       .arg(double(kb - lastKb_) / 1024.0, 0, 'f', 1));
  lastMs_ = ms;
  lastKb_ = kb;
}

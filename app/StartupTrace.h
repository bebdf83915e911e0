#pragma once
// Optional trace of the start-up (SIRTAN_TRACE_STARTUP=1): after each phase one line in the
// internal log with the time since the process started, the phase's own time, the
// processor time the phase used (all threads; on a busy machine the wall time says little)
// and the resident memory then. Off, it costs one flag test per phase.
#include <QElapsedTimer>
#include <QString>

class TStartupTrace {
 public:
  TStartupTrace();
  bool Enabled() const { return enabled_; }
  // Ends the phase that began at the previous mark (or at construction).
  void Mark(const QString& phase);

 private:
  bool enabled_ = false;
  QElapsedTimer clock_;
  qint64 startOffsetMs_ = 0;
  qint64 lastMs_ = 0;
  double lastCpuMs_ = 0;
  long lastKb_ = 0;
};

#include "core/startup/SignalPipe.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <ibase.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};

extern "C" void OnTerminateSignal(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  if (g_pipe[1] >= 0) (void)!write(g_pipe[1], &b, 1);
  errno = saved;
}

// The Firebird client shuts every attachment down on SIGINT/SIGTERM by itself, which would cut
// the console's closing sequence short (no end record, nothing committed). The console closes
// its attachments in order, so it refuses the engine's own shutdown on a signal.
int RefuseSignalShutdown(const int reason, const int mask, void*) {
  return (mask & fb_shut_confirmation) && reason == fb_shutrsn_signal ? 1 : 0;
}
}  // namespace

TSignalPipe::TSignalPipe(QObject* parent) : QObject(parent) {
  if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  ISC_STATUS_ARRAY status{};
  fb_shutdown_callback(status, RefuseSignalShutdown, fb_shut_confirmation, nullptr);
  notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TSignalPipe::OnReadable);
  struct sigaction sa {};
  sa.sa_handler = OnTerminateSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // A closed terminal ends the console in the same order; a reader that went away (stdout
  // piped into a pager) must not kill it before its log is committed.
  sigaction(SIGHUP, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

TSignalPipe::~TSignalPipe() {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

void TSignalPipe::OnReadable() {
  unsigned char buf[16];
  int last = 0;
  ssize_t n;
  while ((n = read(g_pipe[0], buf, sizeof buf)) > 0) last = buf[n - 1];
  if (last) emit TerminateRequested(last);
}

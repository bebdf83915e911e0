#pragma once
// The one way the console runs work off the window thread. A thread host starts every worker
// thread; each start gives back a handle (TThread) that its owner keeps. The handle asks the
// worker to stop and waits for it within a bound; a worker that does not end in time (a call
// held up in a database client or a device driver) is cut off from its owner: from that moment
// it can no longer reach the owner (WithOwner and Post do nothing), and the host keeps it until
// it ends or the process does. Nothing is detached without an owner that outlives it.
//
// A worker reaches its owner only through its TWorker:
//  - StopRequested() / Sleep(): its loop ends when asked, and a pause is cut short by the ask;
//  - WithOwner(fn): runs fn while the owner still holds the handle (under the handle's lock,
//    so Stop cannot return in the middle of it); fn must be short and must not wait for the
//    owner's thread;
//  - Post(target, fn): fn runs on target's thread, only while the owner holds the handle and
//    target still exists when the call is delivered (in the manner of a queued call with a
//    context object).
//
// The host itself outlives every owner (it is made first in main() and in each test); at its
// end it waits a short bound for the workers that were cut off, and names those still held up
// in the internal log before the process goes.
#include <QObject>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class TThreadHost;

namespace threads_detail {
struct TState;
}

class TWorker {
 public:
  explicit TWorker(std::shared_ptr<threads_detail::TState> state) : state_(std::move(state)) {}
  bool StopRequested() const;
  // Waits for `d`, or less when a stop is asked; false when the worker should stop.
  bool Sleep(std::chrono::milliseconds d);
  // Waits until pred() or a stop; pred is checked under the worker's own lock and re-checked
  // after Wake(). False when stopping.
  bool WaitUntil(const std::function<bool()>& pred, std::chrono::steady_clock::time_point deadline);
  // Runs fn while the owner lives; false (fn not run) once the owner let go of the worker.
  bool WithOwner(const std::function<void()>& fn);
  // Queues fn to run on target's thread while the owner lives and target exists.
  bool Post(QObject* target, std::function<void()> fn);
  bool OwnerGone() const;
  const QString& Name() const;

 private:
  std::shared_ptr<threads_detail::TState> state_;
};

// The owner's handle of one worker thread. Move-only; its destruction stops the worker.
class TThread {
 public:
  TThread() = default;
  TThread(TThread&&) noexcept = default;
  TThread& operator=(TThread&& other) noexcept;
  ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  bool Started() const { return state_ != nullptr; }
  // True while the worker's body has not returned.
  bool Running() const;
  // Asks the worker to stop and returns at once (Sleep and WaitUntil wake up, and the wake
  // function given at start is called so that a worker waiting on its own signal sees it).
  void RequestStop();
  // Wakes WaitUntil without asking for a stop (new work for the worker).
  void Wake();
  // Asks it to stop and waits at most `bound` (the start's bound when omitted). True when the
  // worker ended; false when it was held up and was cut off from its owner (reported).
  bool Stop();
  bool Stop(std::chrono::milliseconds bound);
  // Waits for the body to return by itself (a task that ends on its own), at most `bound`;
  // cuts it off like Stop when it does not. True when it ended.
  bool Join(std::chrono::milliseconds bound);
  const QString& Name() const;

 private:
  friend class TThreadHost;
  explicit TThread(std::shared_ptr<threads_detail::TState> state) : state_(std::move(state)) {}
  bool Finish(bool askStop, std::chrono::milliseconds bound);
  std::shared_ptr<threads_detail::TState> state_;
};

struct TThreadOptions {
  // How long Stop() waits for the worker before cutting it off.
  std::chrono::milliseconds StopBound{2000};
  // Called by RequestStop and Wake (from the owner's thread) for a worker that waits on a
  // signal of its own; keep it short, and take the lock of that signal before notifying it, or
  // the wake can fall between the worker's check and its wait.
  std::function<void()> Wake;
};

class TThreadHost {
 public:
  // log: where the host tells of workers cut off and still held up (the internal log).
  explicit TThreadHost(std::function<void(const QString&)> log = {});
  ~TThreadHost();  // waits up to StragglerBound for workers that were cut off
  TThreadHost(const TThreadHost&) = delete;
  TThreadHost& operator=(const TThreadHost&) = delete;

  TThread Start(const QString& name, std::function<void(TWorker&)> body, TThreadOptions options = {});

  // A one-off task: work runs on a thread of its own; done(result) then runs on owner's thread
  // if the handle still lives and owner still exists. Keep the handle: dropping it stops the
  // task (and done is never called).
  template <class R>
  TThread Run(QObject* owner, const QString& name, std::function<R(TWorker&)> work, std::function<void(R)> done,
              TThreadOptions options = {}) {
    return Start(
        name,
        [owner, work = std::move(work), done = std::move(done)](TWorker& w) mutable {
          R result = work(w);
          if (w.StopRequested()) return;
          w.Post(owner, [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
        },
        std::move(options));
  }

  // Workers started and not yet ended (cut off ones included), and the cut off ones alone.
  int Running() const;
  int CutOff() const;
  std::chrono::milliseconds StragglerBound{3000};

 private:
  friend class TThread;
  void Reap();
  void Said(const QString& text) const;
  std::function<void(const QString&)> log_;
  mutable std::mutex mutex_;
  std::list<std::shared_ptr<threads_detail::TState>> threads_;
};

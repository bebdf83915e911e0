#include "platform/threads/ThreadHost.h"

#include <QMetaObject>
#include <QPointer>
#include <atomic>

namespace threads_detail {

struct TState {
  QString Name;
  TThreadOptions Options;
  TThreadHost* Host = nullptr;
  std::thread Thread;

  // The worker's own lock: stop, wake and ended.
  std::mutex Mutex;
  std::condition_variable Cv;
  std::atomic<bool> StopAsked{false};
  uint64_t Wakes = 0;
  bool Ended = false;

  // Held while the worker reaches its owner; the owner takes it to cut the worker off.
  std::mutex OwnerMutex;
  bool OwnerGone = false;
  bool CutOff = false;  // left behind by a Stop that timed out
};

}  // namespace threads_detail

using threads_detail::TState;

// ---- TWorker ----------------------------------------------------------------------------

bool TWorker::StopRequested() const { return state_->StopAsked.load(); }

bool TWorker::Sleep(std::chrono::milliseconds d) {
  std::unique_lock<std::mutex> lock(state_->Mutex);
  state_->Cv.wait_for(lock, d, [this] { return state_->StopAsked.load(); });
  return !state_->StopAsked.load();
}

bool TWorker::WaitUntil(const std::function<bool()>& pred, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(state_->Mutex);
  const uint64_t wakes = state_->Wakes;
  state_->Cv.wait_until(lock, deadline,
                        [&] { return state_->StopAsked.load() || state_->Wakes != wakes || pred(); });
  return !state_->StopAsked.load();
}

bool TWorker::WithOwner(const std::function<void()>& fn) {
  std::lock_guard<std::mutex> lock(state_->OwnerMutex);
  if (state_->OwnerGone) return false;
  fn();
  return true;
}

bool TWorker::Post(QObject* target, std::function<void()> fn) {
  return WithOwner([&] {
    if (target) QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
  });
}

bool TWorker::OwnerGone() const {
  std::lock_guard<std::mutex> lock(state_->OwnerMutex);
  return state_->OwnerGone;
}

const QString& TWorker::Name() const { return state_->Name; }

// ---- TThread ----------------------------------------------------------------------------

TThread& TThread::operator=(TThread&& other) noexcept {
  if (this != &other) {
    if (state_) Stop();
    state_ = std::move(other.state_);
  }
  return *this;
}

TThread::~TThread() {
  if (state_) Stop();
}

bool TThread::Running() const {
  if (!state_) return false;
  std::lock_guard<std::mutex> lock(state_->Mutex);
  return !state_->Ended;
}

void TThread::RequestStop() {
  if (!state_) return;
  {
    std::lock_guard<std::mutex> lock(state_->Mutex);
    state_->StopAsked = true;
  }
  state_->Cv.notify_all();
  if (state_->Options.Wake) state_->Options.Wake();
}

void TThread::Wake() {
  if (!state_) return;
  {
    std::lock_guard<std::mutex> lock(state_->Mutex);
    ++state_->Wakes;
  }
  state_->Cv.notify_all();
  if (state_->Options.Wake) state_->Options.Wake();
}

bool TThread::Stop() { return Stop(state_ ? state_->Options.StopBound : std::chrono::milliseconds(0)); }

bool TThread::Stop(std::chrono::milliseconds bound) { return Finish(true, bound); }

bool TThread::Join(std::chrono::milliseconds bound) { return Finish(false, bound); }

const QString& TThread::Name() const {
  static const QString none;
  return state_ ? state_->Name : none;
}

bool TThread::Finish(bool askStop, std::chrono::milliseconds bound) {
  if (!state_) return true;
  std::shared_ptr<TState> s = std::move(state_);
  if (askStop) {
    {
      std::lock_guard<std::mutex> lock(s->Mutex);
      s->StopAsked = true;
    }
    s->Cv.notify_all();
    if (s->Options.Wake) s->Options.Wake();
  }
  bool ended;
  {
    std::unique_lock<std::mutex> lock(s->Mutex);
    ended = s->Cv.wait_for(lock, bound, [&] { return s->Ended; });
  }
  {
    // From here the worker never reaches the owner again.
    std::lock_guard<std::mutex> lock(s->OwnerMutex);
    s->OwnerGone = true;
    s->CutOff = !ended;
  }
  if (!ended) {
    // Asked to stop all the same, so that it ends as soon as its call returns.
    s->StopAsked = true;
    s->Cv.notify_all();
    s->Host->Said(QStringLiteral("Thread \"%1\" did not stop within %2 ms; left to end by itself")
                      .arg(s->Name)
                      .arg(bound.count()));
    return false;
  }
  if (s->Thread.joinable()) s->Thread.join();
  std::lock_guard<std::mutex> lock(s->Host->mutex_);
  s->Host->threads_.remove(s);
  return true;
}

// ---- TThreadHost ------------------------------------------------------------------------

TThreadHost::TThreadHost(std::function<void(const QString&)> log) : log_(std::move(log)) {}

TThreadHost::~TThreadHost() {
  std::list<std::shared_ptr<TState>> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    left.swap(threads_);
  }
  const auto until = std::chrono::steady_clock::now() + StragglerBound;
  for (const std::shared_ptr<TState>& s : left) {
    {
      std::lock_guard<std::mutex> lock(s->OwnerMutex);
      s->OwnerGone = true;
    }
    s->StopAsked = true;
    s->Cv.notify_all();
    bool ended;
    {
      std::unique_lock<std::mutex> lock(s->Mutex);
      ended = s->Cv.wait_until(lock, until, [&] { return s->Ended; });
    }
    if (ended) {
      if (s->Thread.joinable()) s->Thread.join();
    } else {
      // Held up past the process's own end: the process ends it.
      Said(QStringLiteral("Thread \"%1\" still held up at exit").arg(s->Name));
      s->Thread.detach();
    }
  }
}

void TThreadHost::Said(const QString& text) const {
  if (log_) log_(text);
}

void TThreadHost::Reap() {
  std::list<std::shared_ptr<TState>> ended;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = threads_.begin(); it != threads_.end();) {
      bool done = false;
      {
        std::lock_guard<std::mutex> owner((*it)->OwnerMutex);
        if ((*it)->CutOff) {
          std::lock_guard<std::mutex> l((*it)->Mutex);
          done = (*it)->Ended;
        }
      }
      if (done) {
        ended.push_back(*it);
        it = threads_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const std::shared_ptr<TState>& s : ended)
    if (s->Thread.joinable()) s->Thread.join();
}

TThread TThreadHost::Start(const QString& name, std::function<void(TWorker&)> body, TThreadOptions options) {
  Reap();
  auto s = std::make_shared<TState>();
  s->Name = name;
  s->Options = std::move(options);
  s->Host = this;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.push_back(s);
  }
  // The thread holds the state: a worker cut off from its owner still has what it touches.
  s->Thread = std::thread([s, body = std::move(body)]() mutable {
    {
      TWorker worker(s);
      body(worker);
      body = nullptr;  // its captures go with the body, on this thread
    }
    {
      std::lock_guard<std::mutex> lock(s->Mutex);
      s->Ended = true;
    }
    s->Cv.notify_all();
  });
  return TThread(s);
}

int TThreadHost::Running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (const auto& s : threads_) {
    std::lock_guard<std::mutex> l(s->Mutex);
    if (!s->Ended) ++n;
  }
  return n;
}

int TThreadHost::CutOff() const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (const auto& s : threads_) {
    std::lock_guard<std::mutex> l(s->OwnerMutex);
    if (s->CutOff) ++n;
  }
  return n;
}

#include "platform/winmsg/WindowMessages.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Window {
  WindowMessageSink sink;
  void* context;
  int active = 0;  // deliveries in progress (guarded by the registry's windowsLock)
};

struct Registry {
  std::mutex namesLock;
  std::map<std::string, uint32_t> numbers;
  std::vector<std::unique_ptr<std::string>> names;  // index = msg - 0xC000

  // Held only to look up, bind and unbind: never while a handler runs, so a handler may bind,
  // unbind (itself too) and send to other windows.
  std::mutex windowsLock;
  std::condition_variable idle;  // a delivery ended
  std::map<HWND32, std::shared_ptr<Window>> windows;
  HWND32 nextHandle = 0x10000;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Windows whose handlers run on this thread now, innermost last.
thread_local std::vector<const Window*> deliveringHere;

intptr_t deliver(HWND32 window, uint32_t msg, uintptr_t wParam, intptr_t lParam, int sync,
                 bool* found) {
  Registry& r = registry();
  std::shared_ptr<Window> w;
  {
    std::lock_guard lock(r.windowsLock);
    auto it = r.windows.find(window);
    *found = it != r.windows.end();
    if (!*found) return 0;
    w = it->second;
    ++w->active;
  }
  struct Done {
    Registry& r;
    Window& w;
    ~Done() {
      deliveringHere.pop_back();
      std::lock_guard lock(r.windowsLock);
      --w.active;
      r.idle.notify_all();
    }
  } done{r, *w};
  deliveringHere.push_back(w.get());
  return w->sink(w->context, msg, wParam, lParam, sync);
}

}  // namespace

extern "C" {

uint32_t RegisterWindowMessage(const char* name) {
  if (!name || !*name) return 0;
  Registry& r = registry();
  std::lock_guard lock(r.namesLock);
  auto it = r.numbers.find(name);
  if (it != r.numbers.end()) return it->second;
  if (r.names.size() >= 0x4000) return 0;
  const uint32_t msg = 0xC000 + uint32_t(r.names.size());
  r.names.push_back(std::make_unique<std::string>(name));
  r.numbers.emplace(name, msg);
  return msg;
}

const char* WindowMessageName(uint32_t msg) {
  Registry& r = registry();
  std::lock_guard lock(r.namesLock);
  if (msg < 0xC000 || msg - 0xC000 >= r.names.size()) return nullptr;
  return r.names[msg - 0xC000]->c_str();
}

int PostMessage(HWND32 window, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  bool found = false;
  deliver(window, msg, wParam, lParam, 0, &found);
  return found ? 1 : 0;
}

intptr_t SendMessage(HWND32 window, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  bool found = false;
  return deliver(window, msg, wParam, lParam, 1, &found);
}

HWND32 BindWindow(WindowMessageSink sink, void* context) {
  if (!sink) return 0;
  Registry& r = registry();
  std::lock_guard lock(r.windowsLock);
  const HWND32 handle = r.nextHandle++;
  r.windows[handle] = std::make_shared<Window>(Window{sink, context});
  return handle;
}

void UnbindWindow(HWND32 window) {
  Registry& r = registry();
  std::unique_lock lock(r.windowsLock);
  auto it = r.windows.find(window);
  if (it == r.windows.end()) return;
  const std::shared_ptr<Window> w = it->second;
  r.windows.erase(it);
  // Deliveries on other threads end first; those of this thread (a handler unbinding its own
  // window) are further up this very stack and end after we return.
  const auto own = std::count(deliveringHere.begin(), deliveringHere.end(), w.get());
  r.idle.wait(lock, [&] { return w->active <= own; });
}

}  // extern "C"

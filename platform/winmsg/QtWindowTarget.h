#pragma once
// Binds a QObject as a window: messages posted to its handle arrive as WindowMessageEvent
// in the object's thread; SendMessage from another thread blocks until it is handled.
#include <QEvent>
#include <QObject>
#include <functional>

#include "platform/winmsg/WindowMessages.h"

class WindowMessageEvent : public QEvent {
 public:
  static QEvent::Type EventType();
  WindowMessageEvent(uint32_t msg, uintptr_t wParam, intptr_t lParam)
      : QEvent(EventType()), msg(msg), wParam(wParam), lParam(lParam) {}
  const uint32_t msg;
  const uintptr_t wParam;
  const intptr_t lParam;
};

class QtWindowTarget {
 public:
  using Handler = std::function<intptr_t(uint32_t msg, uintptr_t wParam, intptr_t lParam)>;
  // Messages are handed to `handler` on `owner`'s thread.
  QtWindowTarget(QObject* owner, Handler handler);
  ~QtWindowTarget();
  QtWindowTarget(const QtWindowTarget&) = delete;
  QtWindowTarget& operator=(const QtWindowTarget&) = delete;

  HWND32 Handle() const { return handle_; }

 private:
  class Receiver;
  static intptr_t Sink(void* context, uint32_t msg, uintptr_t wParam, intptr_t lParam, int sync);
  Receiver* receiver_;
  HWND32 handle_;
};

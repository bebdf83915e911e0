#include "platform/winmsg/QtWindowTarget.h"

#include <QCoreApplication>
#include <QThread>

QEvent::Type WindowMessageEvent::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

class QtWindowTarget::Receiver : public QObject {
 public:
  Receiver(QObject* owner, Handler handler) : QObject(nullptr), handler_(std::move(handler)) {
    moveToThread(owner->thread());
  }
  intptr_t Handle(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    return handler_ ? handler_(msg, wParam, lParam) : 0;
  }
  bool event(QEvent* e) override {
    if (e->type() == WindowMessageEvent::EventType()) {
      auto* m = static_cast<WindowMessageEvent*>(e);
      Handle(m->msg, m->wParam, m->lParam);
      return true;
    }
    return QObject::event(e);
  }

 private:
  Handler handler_;
};

QtWindowTarget::QtWindowTarget(QObject* owner, Handler handler)
    : receiver_(new Receiver(owner, std::move(handler))), handle_(BindWindow(&Sink, this)) {}

QtWindowTarget::~QtWindowTarget() {
  UnbindWindow(handle_);  // no delivery runs after this returns
  receiver_->deleteLater();
}

intptr_t QtWindowTarget::Sink(void* context, uint32_t msg, uintptr_t wParam, intptr_t lParam,
                              int sync) {
  auto* self = static_cast<QtWindowTarget*>(context);
  Receiver* r = self->receiver_;
  if (!sync) {
    QCoreApplication::postEvent(r, new WindowMessageEvent(msg, wParam, lParam));
    return 1;
  }
  if (QThread::currentThread() == r->thread()) return r->Handle(msg, wParam, lParam);
  intptr_t result = 0;
  QMetaObject::invokeMethod(
      r, [&] { result = r->Handle(msg, wParam, lParam); }, Qt::BlockingQueuedConnection);
  return result;
}

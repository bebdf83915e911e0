#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include "platform/winmsg/QtWindowTarget.h"
#include "platform/winmsg/WindowMessages.h"

TEST(WindowMessages, NamesAreStableFrom0xC000) {
  const uint32_t a = RegisterWindowMessage("DTMF_Char");
  const uint32_t b = RegisterWindowMessage("Virt_Evt");
  EXPECT_GE(a, 0xC000u);
  EXPECT_NE(a, b);
  EXPECT_EQ(RegisterWindowMessage("DTMF_Char"), a);
  EXPECT_STREQ(WindowMessageName(b), "Virt_Evt");
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
  EXPECT_EQ(WindowMessageName(0x100), nullptr);
}

TEST(WindowMessages, PostFromAnotherThreadArrivesOnOwnerThread) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  QObject owner;
  std::vector<std::pair<uint32_t, intptr_t>> got;
  Qt::HANDLE handlerThread = nullptr;
  QtWindowTarget target(&owner, [&](uint32_t msg, uintptr_t w, intptr_t l) {
    got.emplace_back(msg, intptr_t(w) * 1000 + l);
    handlerThread = QThread::currentThreadId();
    return intptr_t(7);
  });
  const uint32_t msg = RegisterWindowMessage("WM_Modrin");
  std::unique_ptr<QThread> worker(QThread::create([&] {
    EXPECT_EQ(PostMessage(target.Handle(), msg, 12, 3), 1);
    EXPECT_EQ(SendMessage(target.Handle(), msg, 5, 1), 7);  // blocks until handled
  }));
  worker->start();
  while (!worker->isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QCoreApplication::processEvents();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].second, 12003);
  EXPECT_EQ(got[1].second, 5001);
  EXPECT_EQ(handlerThread, QThread::currentThreadId());
  EXPECT_EQ(PostMessage(0xDEAD, msg, 0, 0), 0);
}

// Handlers run without the window table locked: a handler may bind and unbind windows (its
// own too) and send to another window, on its own thread and from a worker's SendMessage.
TEST(WindowMessages, HandlerMayBindUnbindAndSend) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  QObject owner;
  const uint32_t msg = RegisterWindowMessage("WM_Modrin");
  QtWindowTarget other(&owner, [](uint32_t, uintptr_t w, intptr_t) { return intptr_t(w) + 1; });
  std::unique_ptr<QtWindowTarget> self;
  intptr_t fromOther = 0;
  self = std::make_unique<QtWindowTarget>(&owner, [&](uint32_t, uintptr_t w, intptr_t) -> intptr_t {
    fromOther = SendMessage(other.Handle(), msg, w, 0);
    std::unique_ptr<QtWindowTarget> spare =
        std::make_unique<QtWindowTarget>(&owner, [](uint32_t, uintptr_t, intptr_t) { return intptr_t(0); });
    spare.reset();
    return 5;
  });
  // From a worker: the main thread's handler binds and unbinds while the worker waits.
  std::unique_ptr<QThread> worker(QThread::create([&] { EXPECT_EQ(SendMessage(self->Handle(), msg, 41, 0), 5); }));
  worker->start();
  while (!worker->isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(fromOther, 42);

  // On the owner's thread, the handler unbinds its own window.
  HWND32 dying = 0;
  std::unique_ptr<QtWindowTarget> once;
  once = std::make_unique<QtWindowTarget>(&owner, [&](uint32_t, uintptr_t, intptr_t) {
    UnbindWindow(dying);
    return intptr_t(9);
  });
  dying = once->Handle();
  EXPECT_EQ(SendMessage(dying, msg, 0, 0), 9);
  EXPECT_EQ(PostMessage(dying, msg, 0, 0), 0);  // gone
}

#include "app/TestViewsWiring.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QWindow>

#include "app/Console.h"
#include "app/ConsoleContext.h"
#include "core/board/forms/MainForm.h"
#include "core/testviews/TestTransmitter.h"
#include "core/testviews/forms/TTransmitter.h"
#include "core/testviews/forms/TfCurDevice.h"
#include "core/testviews/forms/TfVirtaLevel.h"

namespace {
constexpr int kLevelMaximum = 40;
}

TTestViewsWiring::TTestViewsWiring(TConsoleContext& ctx, TMainForm& form)
    : ctx_(ctx), form_(form), keyWord_(ctx.Core.Settings.TransmitterKeyWord) {
  TConsoleContext& c = ctx_;
  logic_ = std::make_unique<TTestTransmitter>([&c](const TDeviceMsg& m) { c.Receivers.ShowReceiverLine(m); },
                                              [&c](const TDeviceMsg& m) { c.Processor.AcceptEvent(m); });
  curDevice_ = new TfCurDevice(&form_);
  level_ = new TfVirtaLevel(&form_);
  transmitter_ = new TTransmitter(*logic_, &form_);
}

TTestViewsWiring::~TTestViewsWiring() {
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  if (level_) level_->removeEventFilter(this);
  // The transmitter window refers to the logic that goes with this object.
  delete transmitter_;
}

TfCurDevice* TTestViewsWiring::CurDevice() const { return curDevice_; }
TfVirtaLevel* TTestViewsWiring::VirtaLevel() const { return level_; }
TTransmitter* TTestViewsWiring::Transmitter() const { return transmitter_; }

void TTestViewsWiring::Bind() {
  connect(&ctx_.Receivers, &TReceivers::ReceiverLine, curDevice_, &TfCurDevice::AddLine);

  QAction* cur = TConsole::RequireAction(form_, QStringLiteral("N33"));
  connect(cur, &QAction::triggered, curDevice_, [w = curDevice_] {
    w->show();
    w->raise();
  });
  cur->setEnabled(true);

  levelItem_ = TConsole::RequireAction(form_, QStringLiteral("N9"));
  levelItem_->setCheckable(true);
  levelItem_->setChecked(false);
  connect(levelItem_, &QAction::toggled, level_, [w = level_](bool on) {
    if (on) {
      w->show();
      w->raise();
    } else {
      w->hide();
    }
  });
  levelItem_->setEnabled(true);
  // Closed by its own frame: the item's check mark follows.
  level_->installEventFilter(this);
}

void TTestViewsWiring::Start() {
  level_->SetMaximum(kLevelMaximum);
  // The keys typed anywhere on the main window reach its platform window first, whichever of
  // its controls has the focus.
  if (QWindow* w = form_.windowHandle(); w && w != watchedWindow_) {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = w;
    w->installEventFilter(this);
  }
}

void TTestViewsWiring::SetLevel(int level) {
  if (level_) level_->SetLevel(level);
}

void TTestViewsWiring::Typed(const QString& text) {
  // The word is the console's setting; a changed setting starts a new word.
  const QString& word = ctx_.Core.Settings.TransmitterKeyWord;
  if (keyWord_.Word() != word) keyWord_ = TKeyWord(word);
  for (const QChar ch : text) {
    if (!keyWord_.Feed(ch) || !transmitter_) continue;
    transmitter_->show();
    transmitter_->raise();
    transmitter_->activateWindow();
  }
}

bool TTestViewsWiring::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && event->type() == QEvent::KeyPress) {
    Typed(static_cast<QKeyEvent*>(event)->text());
  } else if (watched == level_ && event->type() == QEvent::Close && levelItem_) {
    levelItem_->setChecked(false);
  }
  return QObject::eventFilter(watched, event);
}

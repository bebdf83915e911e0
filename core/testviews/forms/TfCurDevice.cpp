#include "core/testviews/forms/TfCurDevice.h"

#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

TfCurDevice::TfCurDevice(QWidget* parent) : QWidget(parent, Qt::Window), reLog_(new QTextEdit(this)) {
  setObjectName(QStringLiteral("fCurDevice"));
  setWindowTitle(QStringLiteral("Текущие сообщения с приемника"));
  reLog_->setObjectName(QStringLiteral("reLog"));
  reLog_->setReadOnly(true);
  reLog_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font(QStringLiteral("Courier"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(13);
  reLog_->setFont(font);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(reLog_);
  resize(760, 320);  // a whole receiver line fits on one row
}

void TfCurDevice::AddLine(const QString& line) {
  const bool trimmed = lines_.Add(line);
  if (trimmed || !isVisible()) stale_ = true;
  if (!isVisible()) return;
  if (stale_) {
    Refresh();
    return;
  }
  reLog_->append(line);
  reLog_->verticalScrollBar()->setValue(reLog_->verticalScrollBar()->maximum());
}

void TfCurDevice::Refresh() const {
  if (!stale_) return;
  stale_ = false;
  reLog_->setPlainText(lines_.Lines().join(u'\n'));
  reLog_->verticalScrollBar()->setValue(reLog_->verticalScrollBar()->maximum());
}

void TfCurDevice::showEvent(QShowEvent* e) {
  Refresh();
  QWidget::showEvent(e);
}

QString TfCurDevice::Text() const {
  Refresh();
  return reLog_->toPlainText();
}

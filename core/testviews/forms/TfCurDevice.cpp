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
  if (lines_.add(line))
    reLog_->setPlainText(lines_.lines().join(u'\n'));
  else
    reLog_->append(line);
  reLog_->verticalScrollBar()->setValue(reLog_->verticalScrollBar()->maximum());
}

QString TfCurDevice::Text() const { return reLog_->toPlainText(); }

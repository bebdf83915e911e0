#include "core/board/forms/CardPanel.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

TCardPanel::TCardPanel(int tag, QWidget* parent) : QWidget(parent), tag_(tag) {
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TCardPanel::SetCaption(const QString& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  update();
}

void TCardPanel::SetColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void TCardPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), color_);
  p.setPen(QColor(100, 100, 100));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setPen(Qt::black);
  p.drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignCenter, caption_);
  if (hasFocus()) {
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(rect().adjusted(2, 2, -3, -3));
  }
}

void TCardPanel::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) emit Clicked(tag_);
  QWidget::mousePressEvent(e);
}

void TCardPanel::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) emit DoubleClicked(tag_);
}

void TCardPanel::contextMenuEvent(QContextMenuEvent* e) { emit PopupRequested(tag_, e->globalPos()); }

#include "views/map/forms/MapControl.h"

#include <QMouseEvent>
#include <QPainter>

#include "views/map/MapLogic.h"

TMapControl::TMapControl(TMapView& view, QWidget* parent) : QWidget(parent), view_(view) {
  setObjectName(QStringLiteral("GWControl1"));
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(100, 100);
  view_.SetDpi(logicalDpiX());
  view_.SetViewSize(size());
}

void TMapControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  view_.Render(p);
  // A read error is reported once, not on every repaint.
  if (view_.RenderError() != lastRenderError_) {
    lastRenderError_ = view_.RenderError();
    if (!lastRenderError_.isEmpty()) emit RenderFailed(lastRenderError_);
  }
  emit SelfDraw(p);
}

void TMapControl::resizeEvent(QResizeEvent*) { view_.SetViewSize(size()); }

void TMapControl::mousePressEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (e->button() == Qt::LeftButton) emit MouseAction(kMouseLeftDown, pos.x(), pos.y());
  else if (e->button() == Qt::RightButton) emit MouseAction(kMouseRightDown, pos.x(), pos.y());
}

void TMapControl::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (e->button() == Qt::LeftButton) emit MouseAction(kMouseLeftUp, pos.x(), pos.y());
}

void TMapControl::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  emit MouseAction(kMouseMove, pos.x(), pos.y());
}

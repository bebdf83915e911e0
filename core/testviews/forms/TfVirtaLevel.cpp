#include "core/testviews/forms/TfVirtaLevel.h"

#include <QPainter>
#include <QtMath>

#include "core/startup/Startup.h"

TfVirtaLevel::TfVirtaLevel(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("fVirtaLevel"));
  setWindowTitle(QStringLiteral("Уровень сигнала"));
  resize(220, 140);
}

void TfVirtaLevel::SetMaximum(int max) {
  max_ = max > 0 ? max : 1;
  update();
}

void TfVirtaLevel::SetLevel(int level) {
  level_ = level;
  if (auto c = VirtaLevelColor(level)) background_ = *c;
  update();
}

void TfVirtaLevel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), background_);
  // Half-circle dial from 180 degrees (0) to 0 degrees (maximum).
  const QPointF centre(width() / 2.0, height() - 10.0);
  const double radius = std::min(width() / 2.0, height() - 20.0) - 5;
  p.setPen(QPen(Qt::black, 2));
  p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 0, 180 * 16);
  const double share = std::clamp(double(level_) / max_, 0.0, 1.0);
  const double angle = M_PI * (1.0 - share);
  p.setPen(QPen(Qt::black, 3));
  p.drawLine(centre, centre + QPointF(std::cos(angle) * radius, -std::sin(angle) * radius));
  p.drawText(QRectF(0, 0, width(), 20), Qt::AlignCenter, QString::number(level_));
}

#include "core/board/forms/CardBoard.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "core/board/forms/CardPanel.h"

TCardBoard::TCardBoard(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TCardBoard::SetLayout(int columns, int panelWidth, int panelHeight, const QFont& font) {
  columns_ = std::max(1, columns);
  width_ = std::max(1, panelWidth);
  height_ = std::max(1, panelHeight);
  font_ = font;
  update();
}

size_t TCardBoard::LowerBound(int place) const {
  return size_t(std::lower_bound(panels_.begin(), panels_.end(), place,
                                 [](const TCardPanel* p, int n) { return p->Place() < n; }) -
                panels_.begin());
}

void TCardBoard::Add(TCardPanel* panel) {
  panels_.insert(panels_.begin() + std::ptrdiff_t(LowerBound(panel->Place())), panel);
  next_ = std::max(next_, panel->Place() + 1);
  UpdatePanel(*panel);
}

void TCardBoard::Remove(TCardPanel* panel) {
  const auto it = std::find(panels_.begin(), panels_.end(), panel);
  if (it == panels_.end()) return;
  const int i = int(it - panels_.begin());
  panels_.erase(it);
  if (focus_ > i || focus_ >= int(panels_.size())) --focus_;
  update(panel->Geometry());
}

TCardPanel* TCardBoard::PanelAt(const QPoint& p) const {
  if (p.x() < 0 || p.y() < 0) return nullptr;
  const int column = p.x() / width_;
  if (column >= columns_) return nullptr;
  const int place = p.y() / height_ * columns_ + column;
  const size_t i = LowerBound(place);
  return i < panels_.size() && panels_[i]->Place() == place ? panels_[i] : nullptr;
}

TCardPanel* TCardBoard::FocusPanel() const {
  return focus_ >= 0 && focus_ < int(panels_.size()) ? panels_[size_t(focus_)] : nullptr;
}

void TCardBoard::UpdatePanel(const TCardPanel& panel) { update(panel.Geometry()); }

void TCardBoard::Fit() {
  const int rows = (next_ + columns_ - 1) / columns_;
  resize(std::min(next_, columns_) * width_, rows * height_);
}

bool TCardBoard::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    if (const TCardPanel* panel = PanelAt(help->pos()))
      QToolTip::showText(help->globalPos(), panel->ToolTip(), this, panel->Geometry());
    else
      QToolTip::hideText();
    return true;
  }
  return QWidget::event(e);
}

void TCardBoard::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const QRect area = e->rect();
  p.fillRect(area, palette().window());
  p.setFont(font_);
  const int firstRow = std::max(0, area.top() / height_);
  const int lastRow = std::max(0, area.bottom() / height_);
  const QPen border(QColor(100, 100, 100));
  const QPen dotted(Qt::black, 1, Qt::DotLine);
  const TCardPanel* focused = hasFocus() ? FocusPanel() : nullptr;
  for (size_t i = LowerBound(firstRow * columns_); i < panels_.size(); ++i) {
    const TCardPanel& panel = *panels_[i];
    if (panel.Place() >= (lastRow + 1) * columns_) break;
    const QRect r = panel.Geometry();
    if (!r.intersects(area)) continue;
    p.fillRect(r, panel.Color());
    p.setPen(border);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(Qt::black);
    p.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignCenter, panel.Caption());
    if (&panel == focused) {
      p.setPen(dotted);
      p.drawRect(r.adjusted(2, 2, -3, -3));
    }
  }
}

void TCardBoard::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton)
    if (const TCardPanel* panel = PanelAt(e->position().toPoint())) emit Clicked(panel->Tag());
  QWidget::mousePressEvent(e);
}

void TCardBoard::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton)
    if (const TCardPanel* panel = PanelAt(e->position().toPoint())) emit DoubleClicked(panel->Tag());
}

void TCardBoard::contextMenuEvent(QContextMenuEvent* e) {
  // From the keyboard the popup belongs to the panel in focus, shown at its middle.
  const TCardPanel* panel = e->reason() == QContextMenuEvent::Keyboard ? FocusPanel() : PanelAt(e->pos());
  if (!panel) return;
  const QPoint at = e->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(panel->Geometry().center())
                                                                : e->globalPos();
  emit PopupRequested(panel->Tag(), at);
}

bool TCardBoard::focusNextPrevChild(bool next) {
  const int to = focus_ + (next ? 1 : -1);
  if (to < 0 || to >= int(panels_.size())) return QWidget::focusNextPrevChild(next);
  if (const TCardPanel* old = FocusPanel()) UpdatePanel(*old);
  focus_ = to;
  UpdatePanel(*panels_[size_t(focus_)]);
  return true;
}

void TCardBoard::focusInEvent(QFocusEvent* e) {
  if (e->reason() == Qt::TabFocusReason) focus_ = panels_.empty() ? -1 : 0;
  if (e->reason() == Qt::BacktabFocusReason) focus_ = int(panels_.size()) - 1;
  if (focus_ < 0 && !panels_.empty()) focus_ = 0;
  if (const TCardPanel* panel = FocusPanel()) UpdatePanel(*panel);
  QWidget::focusInEvent(e);
}

void TCardBoard::focusOutEvent(QFocusEvent* e) {
  if (const TCardPanel* panel = FocusPanel()) UpdatePanel(*panel);
  QWidget::focusOutEvent(e);
}

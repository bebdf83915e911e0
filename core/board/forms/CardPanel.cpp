#include "core/board/forms/CardPanel.h"

#include "core/board/BoardLayout.h"
#include "core/board/forms/CardBoard.h"

void TCardPanel::SetCaption(const QString& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  board_->UpdatePanel(*this);
}

void TCardPanel::SetColor(const QColor& color) {
  const QRgb rgb = color.rgb();
  if (rgb == color_) return;
  color_ = rgb;
  board_->UpdatePanel(*this);
}

QPoint TCardPanel::Pos() const {
  const QSize s = board_->PanelSize();
  return PanelPlace(place_, board_->Columns(), s.width(), s.height());
}

QSize TCardPanel::Size() const { return board_->PanelSize(); }

QFont TCardPanel::Font() const { return board_->PanelFont(); }

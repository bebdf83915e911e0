#pragma once
// One card on the board: a small bordered panel in the card's colour with its caption. It is
// not a widget of its own: the page's board (TCardBoard) paints and hit-tests all its panels,
// so a console of fifty thousand cards does not hold fifty thousand windows.
#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class TCardBoard;

class TCardPanel {
 public:
  TCardPanel(int tag, TCardBoard* board, int place) : tag_(tag), place_(place), board_(board) {}
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  void SetCaption(const QString& caption);
  const QString& Caption() const { return caption_; }
  void SetColor(const QColor& color);
  QColor Color() const { return QColor::fromRgb(color_); }
  // The hint: the card's whole name.
  void SetToolTip(const QString& text) { toolTip_ = text; }
  const QString& ToolTip() const { return toolTip_; }

  // Where it sits on its board, in the board's coordinates.
  QPoint Pos() const;
  QSize Size() const;
  QRect Geometry() const { return QRect(Pos(), Size()); }
  QFont Font() const;
  TCardBoard* Board() const { return board_; }
  int Place() const { return place_; }  // its number on the board, row by row

 private:
  int tag_;
  int place_;
  TCardBoard* board_;
  QRgb color_ = qRgb(240, 240, 240);
  QString caption_;
  QString toolTip_;
};

#pragma once
// One card on the board: a small bordered panel in the card's colour with its caption.
// It paints itself, so ten thousand of them stay light.
#include <QColor>
#include <QString>
#include <QWidget>

class TCardPanel : public QWidget {
  Q_OBJECT
 public:
  TCardPanel(int tag, QWidget* parent);
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  void SetCaption(const QString& caption);
  const QString& Caption() const { return caption_; }
  void SetColor(const QColor& color);
  QColor Color() const { return color_; }

 signals:
  void Clicked(int tag);
  void DoubleClicked(int tag);
  void PopupRequested(int tag, const QPoint& globalPos);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  int tag_;
  QString caption_;
  QColor color_ = QColor(240, 240, 240);
};

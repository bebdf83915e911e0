#pragma once
// The panels of one display page (or of the whole board when cards are not grouped): one
// widget that paints its card panels in rows of a fixed number of columns and tells which
// panel was clicked, double-clicked or asked for its popup. Only the rows in view are painted.
// Tab and Shift+Tab walk the panels; the panel in focus has a dotted frame.
#include <QFont>
#include <QWidget>
#include <vector>

class TCardPanel;

class TCardBoard : public QWidget {
  Q_OBJECT
 public:
  explicit TCardBoard(QWidget* parent = nullptr);
  // Panel size, columns and font; set before panels are added.
  void SetLayout(int columns, int panelWidth, int panelHeight, const QFont& font);
  int Columns() const { return columns_; }
  QSize PanelSize() const { return {width_, height_}; }
  const QFont& PanelFont() const { return font_; }
  // The next free place on the board (panels are added in place order).
  int NextPlace() const { return next_; }
  // Adds a panel at its place (owned by the caller, who removes it before deleting it).
  void Add(TCardPanel* panel);
  void Remove(TCardPanel* panel);
  int Count() const { return int(panels_.size()); }
  // The panel at a point of the board, or nullptr.
  TCardPanel* PanelAt(const QPoint& p) const;
  TCardPanel* FocusPanel() const;
  // Repaints one panel.
  void UpdatePanel(const TCardPanel& panel);
  // Resizes the board to hold its places.
  void Fit();

 signals:
  void Clicked(int tag);
  void DoubleClicked(int tag);
  void PopupRequested(int tag, const QPoint& globalPos);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  bool focusNextPrevChild(bool next) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  // Index in panels_ of the first panel with a place not below n.
  size_t LowerBound(int place) const;

  std::vector<TCardPanel*> panels_;  // in place order
  int columns_ = 1;
  int width_ = 1;
  int height_ = 1;
  QFont font_;
  int next_ = 0;
  int focus_ = -1;  // index in panels_ of the panel in focus
};

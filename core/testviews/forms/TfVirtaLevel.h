#pragma once
// "Уровень сигнала": the level the sound-card decoder reports, as a needle gauge on a
// background coloured by level. Stays on top of other windows.
#include <QColor>
#include <QWidget>

class TfVirtaLevel : public QWidget {
  Q_OBJECT
 public:
  explicit TfVirtaLevel(QWidget* parent = nullptr);
  void SetMaximum(int max);
  // The gauge's value; the background follows the level's colour band (above 40: unchanged).
  void SetLevel(int level);
  int Level() const { return level_; }
  int Maximum() const { return max_; }
  QColor Background() const { return background_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int level_ = 0, max_ = 40;
  QColor background_ = QColor(0, 255, 0);  // lime
};

#pragma once
// "Transmitter": the hidden test transmitter window. Closing only hides it.
#include <QWidget>

#include "core/testviews/TestTransmitter.h"

class QComboBox;
class QSpinBox;
class QPushButton;

class TTransmitter : public QWidget {
  Q_OBJECT
 public:
  explicit TTransmitter(TTestTransmitter& logic, QWidget* parent = nullptr);
  QComboBox* ComboBox1;
  QSpinBox* SpinEdit1;
  QPushButton* BitBtn2;  // "Send"

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  TTestTransmitter& logic_;
};

#pragma once
// TFPsw: the password dialog. The field shows "*" for every character.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TFPsw : public QDialog {
  Q_OBJECT
 public:
  explicit TFPsw(QWidget* parent = nullptr);

  QLabel* lblText;
  QLineEdit* Edit;
  QPushButton* BOK;
  QPushButton* BCancel;

 protected:
  void showEvent(QShowEvent* e) override;
};

// Shows TFPsw modally with the label set to `prompt` and the field preset to `text`;
// afterwards `text` is whatever the field holds (also after cancelling). True for OK.
bool AskPassword(QString& text, const QString& prompt, QWidget* parent = nullptr);

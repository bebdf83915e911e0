#pragma once
// "Приемники USB": the open receivers, the reception log and the count of receivers. Made at
// start and only hidden when closed; the receivers object polls whether it is shown or not.
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TUsbReceivers;

class TUSBForm : public QWidget {
  Q_OBJECT
 public:
  explicit TUSBForm(TUsbReceivers& receivers, QWidget* parent = nullptr);

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QPlainTextEdit* RecList = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* BitBtn1 = nullptr;  // close
  QPushButton* BitBtn2 = nullptr;  // "Открыть"
  QPushButton* BitBtn3 = nullptr;  // "C"

 private:
  void ShowReceivers();
  void ShowStatus();
  void AddLine(const QString& line, bool rebuilt);
  TUsbReceivers& receivers_;
};

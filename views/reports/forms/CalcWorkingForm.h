#pragma once
// "Расчет времени работы": an object's armed hours in a period and their cost, saved as RTF or
// plain text. The calculation is TWorkingTimeCalc's.
#include "data/db/MainData.h"
#include <QWidget>
#include <functional>

#include "views/reports/WorkingTime.h"

class QDateEdit;
class QLineEdit;
class QPushButton;
class QTextEdit;

class TFCalcWorking : public QWidget {
  Q_OBJECT
 public:
  TFCalcWorking(TWorkingTimeCalc& calc, IDataMessages& messages, QWidget* parent = nullptr);

  // The card popup command: calculates for the object and shows the window.
  void ShowWorkingTime(int32_t code);
  void bCalcClick();
  void bWriteFileClick();
  // The file chosen in the save dialog (empty: cancelled); replaceable in tests.
  std::function<QString()> AskSaveFile;
  // Writes the shown text: RTF for a ".rtf" file, plain text otherwise. False on a write error.
  bool WriteFile(const QString& path, QString* error) const;

  QLineEdit* eObj = nullptr;
  QLineEdit* eTarif = nullptr;
  QDateEdit* dtpSince = nullptr;
  QDateEdit* dtpTill = nullptr;
  QPushButton* bCalc = nullptr;
  QPushButton* bWriteFile = nullptr;
  QTextEdit* RE = nullptr;

 private:
  void PutText();
  TWorkingTimeCalc& calc_;
  IDataMessages& messages_;
  TWorkingText shown_;
};

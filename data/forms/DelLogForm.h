#pragma once
// "Удалить сообщения": deletes the main database's log records up to the end of a picked day.
#include <QDialog>

#include "data/db/MainData.h"

class QDateEdit;
class QPushButton;

class TFDelLog : public QDialog {
  Q_OBJECT
 public:
  explicit TFDelLog(TMainDM& dm, QWidget* parent = nullptr);
  void FormShow();  // presets the date to yesterday
  QDateEdit* dtpSince = nullptr;
  QPushButton* bDelete = nullptr;

 private:
  void bDeleteClick();
  TMainDM& dm_;
};

// Message boxes of the data layer shown as modal Qt message boxes.
class TMessageBoxSink : public IDataMessages {
 public:
  explicit TMessageBoxSink(QWidget* parent = nullptr) : parent_(parent) {}
  void ShowMessageBox(TBoxKind kind, const QString& caption, const QString& text) override;

 private:
  QWidget* parent_;
};

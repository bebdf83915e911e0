#pragma once
// "Импорт данных" (TFImport): picks the source database and runs the import on a worker
// thread; the window shows the step and the rows copied while it runs and stays responsive.
#include <QDialog>
#include <functional>

#include "data/import/DataImport.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QThread;

class TFImport : public QDialog {
  Q_OBJECT
 public:
  // destination/user/password: the main database and the account of the settings.
  // beforeRun: called on this thread before the worker starts (the console commits its
  // transactions so that the worker's writes do not wait for them).
  TFImport(QString destination, QString user, QString password, std::function<void()> beforeRun = {},
           QWidget* parent = nullptr);
  ~TFImport() override;

  QLineEdit* EFilename;
  QPushButton* bBrowse;
  QCheckBox* cbImportLog;
  QPushButton* BImport;
  QLabel* lblImporting;  // "Импортируется"
  QLabel* lblTable;      // the step and the rows copied

  // Shows the final text; tests replace it.
  std::function<void(QWidget*, const QString&, bool complete)> ShowResult;
  std::function<QString(QWidget*)> PickFile;

  void BImportClick();
  bool Running() const { return thread_ != nullptr; }
  const TImportResult& LastResult() const { return result_; }

 signals:
  void Finished();

 private:
  void Progress(const QString& caption, int rows);
  void Done();
  void reject() override;  // not while running

  QString destination_, user_, password_;
  std::function<void()> beforeRun_;
  QThread* thread_ = nullptr;
  TImportResult result_;
};

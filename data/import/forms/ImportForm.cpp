#include "data/import/forms/ImportForm.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

TFImport::TFImport(QString destination, QString user, QString password, std::function<void()> beforeRun,
                   QWidget* parent)
    : QDialog(parent),
      destination_(std::move(destination)),
      user_(std::move(user)),
      password_(std::move(password)),
      beforeRun_(std::move(beforeRun)) {
  setWindowTitle(QStringLiteral("Импорт данных"));
  EFilename = new QLineEdit(this);
  bBrowse = new QPushButton(QStringLiteral("..."), this);
  cbImportLog = new QCheckBox(QStringLiteral("Импортировать журнал"), this);
  BImport = new QPushButton(QStringLiteral("Импортировать"), this);
  lblImporting = new QLabel(QStringLiteral("Импортируется"), this);
  lblImporting->hide();
  lblTable = new QLabel(this);
  auto* file = new QHBoxLayout;
  file->addWidget(EFilename, 1);
  file->addWidget(bBrowse);
  auto* progress = new QHBoxLayout;
  progress->addWidget(lblImporting);
  progress->addWidget(lblTable, 1);
  auto* main = new QVBoxLayout(this);
  main->addWidget(new QLabel(QStringLiteral("База данных-источник"), this));
  main->addLayout(file);
  main->addWidget(cbImportLog);
  main->addLayout(progress);
  main->addWidget(BImport, 0, Qt::AlignRight);
  resize(460, 160);

  ShowResult = [](QWidget* parent, const QString& text, bool complete) {
    if (complete)
      QMessageBox::information(parent, QStringLiteral("Импорт данных"), text);
    else
      QMessageBox::warning(parent, QStringLiteral("Импорт данных"), text);
  };
  PickFile = [](QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                        QStringLiteral("Базы данных Interbase (*.gdb);;Все файлы (*)"));
  };
  connect(bBrowse, &QPushButton::clicked, this, [this] {
    const QString f = PickFile(this);
    if (!f.isEmpty()) EFilename->setText(f);
  });
  connect(BImport, &QPushButton::clicked, this, &TFImport::BImportClick);
}

TFImport::~TFImport() {
  if (thread_) thread_->wait();
}

void TFImport::BImportClick() {
  if (thread_) return;
  if (beforeRun_) beforeRun_();
  TDataImport::TOptions o;
  o.Source = EFilename->text().trimmed();
  o.Destination = destination_;
  o.User = user_;
  o.Password = password_;
  o.ImportLog = cbImportLog->isChecked();
  BImport->setEnabled(false);
  bBrowse->setEnabled(false);
  lblImporting->show();
  lblTable->clear();
  thread_ = QThread::create([this, o] {
    TDataImport imp(o, [this](const QString& caption, int rows) {
      QMetaObject::invokeMethod(this, [this, caption, rows] { Progress(caption, rows); }, Qt::QueuedConnection);
    });
    TImportResult r = imp.Run();
    QMetaObject::invokeMethod(
        this,
        [this, r] {
          result_ = r;
          Done();
        },
        Qt::QueuedConnection);
  });
  thread_->start();
}

void TFImport::Progress(const QString& caption, int rows) {
  lblTable->setText(caption.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(caption).arg(rows));
}

void TFImport::Done() {
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
  lblTable->clear();
  lblImporting->hide();
  BImport->setEnabled(true);
  bBrowse->setEnabled(true);
  emit Finished();
  ShowResult(this, result_.Summary(), result_.Complete());
}

void TFImport::reject() {
  if (thread_) return;  // the import finishes its step order first
  QDialog::reject();
}

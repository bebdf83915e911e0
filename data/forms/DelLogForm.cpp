#include "data/forms/DelLogForm.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/objectlog/ObjectLog.h"
#include "platform/clock/Clock.h"

TFDelLog::TFDelLog(TMainDM& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  setWindowTitle(QStringLiteral("Удалить сообщения"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Удалить сообщения, предшествующие"), this));
  dtpSince = new QDateEdit(this);
  dtpSince->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  dtpSince->setCalendarPopup(true);
  row->addWidget(dtpSince);
  layout->addLayout(row);
  bDelete = new QPushButton(QStringLiteral("Удалить"), this);
  layout->addWidget(bDelete, 0, Qt::AlignRight);
  connect(bDelete, &QPushButton::clicked, this, &TFDelLog::bDeleteClick);
  FormShow();
}

void TFDelLog::FormShow() { dtpSince->setDate(dt::toQDate(Today() - 1)); }

void TFDelLog::bDeleteClick() { RunDeleteOldLog(dm_, dt::fromQDate(dtpSince->date())); }

void TMessageBoxSink::ShowMessageBox(TBoxKind kind, const QString& caption, const QString& text) {
  const QString title = caption.isEmpty() ? QStringLiteral("Сиртан") : caption;
  switch (kind) {
    case TBoxKind::Error: QMessageBox::critical(parent_, title, text); break;
    case TBoxKind::Warning: QMessageBox::warning(parent_, title, text); break;
    case TBoxKind::Information: QMessageBox::information(parent_, title, text); break;
  }
}

#include "data/editors/forms/FirmForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TFFirm::TFFirm(TMainDM& dm, TEditorDialogs dialogs, QWidget* parent)
    : QDialog(parent), editor_(dm), dialogs_(std::move(dialogs)) {
  setWindowTitle(QStringLiteral("Редактирование списка фирм"));
  grid = new QTableWidget(0, 3, this);
  grid->setHorizontalHeaderLabels({QStringLiteral("Название"), QStringLiteral("Адрес"), QStringLiteral("ИНН")});
  grid->horizontalHeader()->setStretchLastSection(true);
  bAdd = new QPushButton(QStringLiteral("Добавить"), this);
  bAdd->setToolTip(QStringLiteral("Добавить"));
  bDelete = new QPushButton(QStringLiteral("Удалить"), this);
  bDelete->setToolTip(QStringLiteral("Удалить"));
  auto* b = new QHBoxLayout;
  b->addWidget(bAdd);
  b->addWidget(bDelete);
  b->addStretch();
  auto* l = new QVBoxLayout(this);
  l->addLayout(b);
  l->addWidget(grid);
  resize(480, 320);
  connect(grid, &QTableWidget::cellChanged, this, &TFFirm::CellChanged);
  connect(bAdd, &QPushButton::clicked, this, [this] {
    TFirmRow r;
    const TEditorResult res = editor_.Add(&r);
    if (!res.Ok()) dialogs_.Error(this, res.Error);
    Reload();
  });
  connect(bDelete, &QPushButton::clicked, this, [this] {
    const int row = grid->currentRow();
    if (row < 0 || row >= int(rows_.size())) return;
    const TEditorResult res = editor_.Delete(rows_[row].Id);
    if (!res.Ok()) dialogs_.Error(this, res.Error);
    Reload();
  });
  Reload();
}

void TFFirm::Reload() {
  const TEditorResult r = editor_.Load(&rows_);
  if (!r.Ok()) dialogs_.Error(this, r.Error);
  filling_ = true;
  grid->setRowCount(int(rows_.size()));
  for (int i = 0; i < int(rows_.size()); ++i) {
    grid->setItem(i, 0, new QTableWidgetItem(rows_[i].Name));
    grid->setItem(i, 1, new QTableWidgetItem(rows_[i].Address));
    grid->setItem(i, 2, new QTableWidgetItem(rows_[i].Inn));
  }
  filling_ = false;
}

void TFFirm::CellChanged(int row, int column) {
  if (filling_ || row < 0 || row >= int(rows_.size())) return;
  TFirmRow& r = rows_[row];
  const QString text = grid->item(row, column)->text();
  (column == 0 ? r.Name : column == 1 ? r.Address : r.Inn) = text;
  const TEditorResult res = editor_.Update(r);
  if (!res.Ok()) {
    dialogs_.Error(this, res.Error);
    Reload();
  }
}

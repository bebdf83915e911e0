#include "data/editors/forms/EditEventsForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TFEditEvents::TFEditEvents(TMainDM& dm, TEditorDialogs dialogs, QWidget* parent)
    : QDialog(parent), editor_(dm), dialogs_(std::move(dialogs)) {
  setWindowTitle(QStringLiteral("Редактирование событий"));
  grid = new QTableWidget(0, 3, this);
  grid->setHorizontalHeaderLabels({QStringLiteral("Сообщение"), QStringLiteral("Код"), QStringLiteral("Учитывать")});
  grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  bOK = new QPushButton(QStringLiteral("OK"), this);
  bCancel = new QPushButton(QStringLiteral("Cancel"), this);
  auto* b = new QHBoxLayout;
  b->addStretch();
  b->addWidget(bOK);
  b->addWidget(bCancel);
  auto* l = new QVBoxLayout(this);
  l->addWidget(grid);
  l->addLayout(b);
  resize(480, 420);
  const TEditorResult r = editor_.Load();
  if (!r.Ok()) dialogs_.Error(this, r.Error);
  grid->setRowCount(int(editor_.Rows.size()));
  for (int i = 0; i < int(editor_.Rows.size()); ++i) {
    const TEventRow& e = editor_.Rows[i];
    grid->setItem(i, 0, new QTableWidgetItem(e.Name));
    auto* code = new QTableWidgetItem(QString::number(e.Code));
    code->setFlags(code->flags() & ~Qt::ItemIsEditable);
    grid->setItem(i, 1, code);
    auto* active = new QTableWidgetItem;
    active->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    active->setCheckState(e.Active ? Qt::Checked : Qt::Unchecked);
    grid->setItem(i, 2, active);
  }
  connect(bOK, &QPushButton::clicked, this, &TFEditEvents::OKClick);
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFEditEvents::OKClick() {
  for (int i = 0; i < int(editor_.Rows.size()); ++i) {
    editor_.Rows[i].Name = grid->item(i, 0)->text();
    editor_.Rows[i].Active = grid->item(i, 2)->checkState() == Qt::Checked;
  }
  const TEditorResult r = editor_.Save();
  if (!r.Ok()) {
    dialogs_.Error(this, r.Error);
    return;
  }
  accept();
}

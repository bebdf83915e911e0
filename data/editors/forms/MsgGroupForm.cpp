#include "data/editors/forms/MsgGroupForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TfMsgGrItems::TfMsgGrItems(const QString& caption, TMsgGroupItems& items, QWidget* parent)
    : QDialog(parent), items_(items) {
  setWindowTitle(caption);
  eName = new QLineEdit(items.Group().Name, this);
  lbAll = new QListWidget(this);
  lbAll->addItems(items.AllTexts());
  lbSelected = new QListWidget(this);
  bSelect = new QPushButton(QStringLiteral("<"), this);
  bSelect->setToolTip(QStringLiteral("Выбрать"));
  bSelectAll = new QPushButton(QStringLiteral("<<"), this);
  bSelectAll->setToolTip(QStringLiteral("Выбрать все"));
  bRemove = new QPushButton(QStringLiteral(">"), this);
  bRemove->setToolTip(QStringLiteral("Удалить из выбранного"));
  bClear = new QPushButton(QStringLiteral(">>"), this);
  bClear->setToolTip(QStringLiteral("Очистить выбранное"));
  bOK = new QPushButton(QStringLiteral("OK"), this);
  bCancel = new QPushButton(QStringLiteral("Cancel"), this);
  auto* g = new QGridLayout(this);
  g->addWidget(new QLabel(QStringLiteral("Название группы"), this), 0, 0);
  g->addWidget(eName, 0, 1, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Выбранные события"), this), 1, 0);
  g->addWidget(new QLabel(QStringLiteral("Все события"), this), 1, 2);
  g->addWidget(lbSelected, 2, 0, 4, 1);
  g->addWidget(bSelect, 2, 1);
  g->addWidget(bSelectAll, 3, 1);
  g->addWidget(bRemove, 4, 1);
  g->addWidget(bClear, 5, 1);
  g->addWidget(lbAll, 2, 2, 4, 1);
  auto* b = new QHBoxLayout;
  b->addStretch();
  b->addWidget(bOK);
  b->addWidget(bCancel);
  g->addLayout(b, 6, 0, 1, 3);
  connect(bSelect, &QPushButton::clicked, this, [this] {
    lbAll->setCurrentRow(items_.Select(lbAll->currentRow()));
    Fill();
  });
  connect(bSelectAll, &QPushButton::clicked, this, [this] {
    items_.SelectAll();
    Fill();
  });
  connect(bRemove, &QPushButton::clicked, this, [this] {
    items_.Remove(lbSelected->currentRow());
    Fill();
  });
  connect(bClear, &QPushButton::clicked, this, [this] {
    items_.Clear();
    Fill();
  });
  connect(bOK, &QPushButton::clicked, this, [this] {
    items_.SetName(eName->text());
    accept();
  });
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
  Fill();
}

void TfMsgGrItems::Fill() {
  lbSelected->clear();
  lbSelected->addItems(items_.SelectedTexts());
}

TfMsgGroup::TfMsgGroup(TMainDM& dm, QStringList eventTexts, TEditorDialogs dialogs, QWidget* parent)
    : QDialog(parent), editor_(dm), texts_(std::move(eventTexts)), dialogs_(std::move(dialogs)) {
  setWindowTitle(QStringLiteral("Группы событий"));
  grid = new QTableWidget(0, 1, this);
  grid->setHorizontalHeaderLabels({QStringLiteral("Название")});
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  bAdd = new QPushButton(QStringLiteral("Добавить"), this);
  bEdit = new QPushButton(QStringLiteral("Изменить"), this);
  bDelete = new QPushButton(QStringLiteral("Удалить"), this);
  auto* b = new QHBoxLayout;
  b->addWidget(bAdd);
  b->addWidget(bEdit);
  b->addWidget(bDelete);
  auto* l = new QVBoxLayout(this);
  l->addWidget(grid);
  l->addLayout(b);
  RunItems = [this](const QString& caption, TMsgGroupItems& items) {
    TfMsgGrItems d(caption, items, this);
    return d.exec() == QDialog::Accepted;
  };
  connect(bAdd, &QPushButton::clicked, this, &TfMsgGroup::AddClick);
  connect(bEdit, &QPushButton::clicked, this, &TfMsgGroup::EditClick);
  connect(bDelete, &QPushButton::clicked, this, &TfMsgGroup::DeleteClick);
  Reload();
}

void TfMsgGroup::Reload() {
  const TEditorResult r = editor_.Load(&rows_);
  if (!r.Ok()) dialogs_.Error(this, r.Error);
  grid->setRowCount(int(rows_.size()));
  for (int i = 0; i < int(rows_.size()); ++i) grid->setItem(i, 0, new QTableWidgetItem(rows_[i].Name));
}

void TfMsgGroup::AddClick() {
  TMsgGroup g;
  TEditorResult r = editor_.Proposed(&g);
  if (r.Ok()) {
    TMsgGroupItems items(texts_, g);
    if (!RunItems(QStringLiteral("Добавление группы сообщений"), items)) return;
    r = editor_.Add(items.Group());
  }
  if (!r.Ok()) dialogs_.Error(this, r.Error);
  Reload();
}

void TfMsgGroup::EditClick() {
  const int row = grid->currentRow();
  if (row < 0 || row >= int(rows_.size())) return;
  TMsgGroupItems items(texts_, rows_[row]);
  if (!RunItems(QStringLiteral("Редактирование группы сообщений"), items)) return;
  const TEditorResult r = editor_.Update(items.Group());
  if (!r.Ok()) dialogs_.Error(this, r.Error);
  Reload();
}

void TfMsgGroup::DeleteClick() {
  const int row = grid->currentRow();
  if (row < 0 || row >= int(rows_.size())) return;
  const TEditorResult r = editor_.Delete(rows_[row].Id);
  if (!r.Ok()) dialogs_.Error(this, r.Error);
  Reload();
}

#include "data/editors/forms/VisualPagesForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TFVisualPages::TFVisualPages(TPageEditor& editor, TEditorDialogs dialogs, QWidget* parent)
    : QDialog(parent), editor_(editor), dialogs_(std::move(dialogs)) {
  setWindowTitle(QStringLiteral("Страницы отображения объектов"));
  grid = new QTableWidget(0, 1, this);
  grid->setHorizontalHeaderLabels({QStringLiteral("Заголовок")});
  grid->horizontalHeader()->setStretchLastSection(true);
  bAdd = new QPushButton(QStringLiteral("Добавить"), this);
  bDelete = new QPushButton(QStringLiteral("Удалить"), this);
  auto* b = new QHBoxLayout;
  b->addWidget(bAdd);
  b->addWidget(bDelete);
  b->addStretch();
  auto* l = new QVBoxLayout(this);
  l->addLayout(b);
  l->addWidget(grid);
  resize(360, 300);
  connect(bAdd, &QPushButton::clicked, this, [this] {
    const TEditorResult r = editor_.Add(QStringLiteral("Страница %1").arg(editor_.NextPageNumber()));
    if (!r.Ok()) dialogs_.Error(this, r.Error);
    Reload();
  });
  connect(bDelete, &QPushButton::clicked, this, &TFVisualPages::DeleteClick);
  connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    if (row < 0 || row >= int(rows_.size())) return;
    const TEditorResult r = editor_.ToggleActive(rows_[row].Id);
    if (!r.Ok()) dialogs_.Error(this, r.Error);
    Reload();
  });
  connect(grid, &QTableWidget::cellChanged, this, [this](int row, int) {
    if (filling_ || row < 0 || row >= int(rows_.size())) return;
    const TEditorResult r = editor_.SetCaption(rows_[row].Id, grid->item(row, 0)->text());
    if (!r.Ok()) dialogs_.Error(this, r.Error);
  });
  Reload();
}

void TFVisualPages::Reload() {
  const TEditorResult r = editor_.Load(&rows_);
  if (!r.Ok()) dialogs_.Error(this, r.Error);
  filling_ = true;
  grid->setRowCount(int(rows_.size()));
  for (int i = 0; i < int(rows_.size()); ++i) {
    auto* it = new QTableWidgetItem(rows_[i].Caption);
    it->setBackground(rows_[i].IsActive ? QColor(Qt::green) : QColor(192, 192, 192));
    grid->setItem(i, 0, it);
  }
  filling_ = false;
}

void TFVisualPages::DeleteClick() {
  const int row = grid->currentRow();
  if (row < 0 || row >= int(rows_.size())) return;
  if (!dialogs_.Confirm(this, TPageEditor::DeleteQuestion())) return;  // No: nothing is deleted
  const TEditorResult r = editor_.DeletePage(rows_[row].Id);
  if (!r.Ok()) dialogs_.Error(this, r.Error);
  Reload();
}

#include "data/operators/forms/OpersDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QStyledItemDelegate>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/fb/Fb.h"

namespace {

const int kWidths[] = {TOperatorWidths::PswCode, TOperatorWidths::Surname, TOperatorWidths::Name,
                       TOperatorWidths::LastName, TOperatorWidths::Passport};

// Editors limited to the column's width, so an overlong text cannot be typed.
class WidthDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    QWidget* w = QStyledItemDelegate::createEditor(parent, o, i);
    if (auto* e = qobject_cast<QLineEdit*>(w); e && i.column() >= 0 && i.column() < 5)
      e->setMaxLength(kWidths[i.column()]);
    return w;
  }
};

}  // namespace

TFOpers::TFOpers(fb::Transaction& tx, OperatorsTable::KeySource newKey, QWidget* parent)
    : QDialog(parent), table_(tx, std::move(newKey)) {
  setObjectName(QStringLiteral("FOpers"));
  setWindowTitle(QStringLiteral("Редактирование списка операторов"));
  Grid = new QTableWidget(0, 5, this);
  Grid->setObjectName(QStringLiteral("DBGrid1"));
  Grid->setHorizontalHeaderLabels({QStringLiteral("Код"), QStringLiteral("Фамилия"), QStringLiteral("Имя"),
                                   QStringLiteral("Отчество"), QStringLiteral("Паспорт")});
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setItemDelegate(new WidthDelegate(Grid));
  Grid->horizontalHeader()->setStretchLastSection(true);

  auto* nav = new QHBoxLayout;
  auto button = [&](const char* name, const char* hint, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromUtf8(hint));
    b->setIcon(style()->standardIcon(icon));
    nav->addWidget(b);
    return b;
  };
  NavFirst = button("NavFirst", "К первой строке", QStyle::SP_MediaSkipBackward);
  NavPrior = button("NavPrior", "На строку вверх", QStyle::SP_ArrowUp);
  NavNext = button("NavNext", "На строку вниз", QStyle::SP_ArrowDown);
  NavLast = button("NavLast", "К последней строке", QStyle::SP_MediaSkipForward);
  NavInsert = button("NavInsert", "Добавить", QStyle::SP_FileDialogNewFolder);
  NavDelete = button("NavDelete", "Удалить", QStyle::SP_TrashIcon);
  NavPost = button("NavPost", "Записать", QStyle::SP_DialogSaveButton);
  NavCancel = button("NavCancel", "Отменить", QStyle::SP_DialogCancelButton);
  nav->addStretch();

  connect(NavFirst, &QToolButton::clicked, this, [this] { MoveTo(0); });
  connect(NavPrior, &QToolButton::clicked, this, [this] { MoveTo(Grid->currentRow() - 1); });
  connect(NavNext, &QToolButton::clicked, this, [this] { MoveTo(Grid->currentRow() + 1); });
  connect(NavLast, &QToolButton::clicked, this, [this] { MoveTo(Grid->rowCount() - 1); });
  connect(NavInsert, &QToolButton::clicked, this, &TFOpers::InsertRow);
  connect(NavDelete, &QToolButton::clicked, this, &TFOpers::DeleteRow);
  connect(NavPost, &QToolButton::clicked, this, &TFOpers::PostRow);
  connect(NavCancel, &QToolButton::clicked, this, &TFOpers::CancelRow);
  connect(Grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!filling_) editedRow_ = item->row();
  });
  // Leaving an edited row posts it, as a data grid does.
  connect(Grid, &QTableWidget::currentCellChanged, this, [this](int row, int, int prevRow, int) {
    if (prevRow >= 0 && prevRow != row && editedRow_ == prevRow) PostRow();
  });

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(nav);
  layout->addWidget(Grid);
  resize(560, 360);

  ConfirmDelete = [this] {
    return QMessageBox::question(this, windowTitle(), QStringLiteral("Удалить запись?")) == QMessageBox::Yes;
  };
  ShowError = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
}

bool TFOpers::OpenTable(QString* error) {
  try {
    table_.Open();
  } catch (const fb::Error& e) {
    if (error) *error = e.Message();
    return false;
  }
  Reload();
  return true;
}

void TFOpers::Execute(const std::function<void()>& reloadOpers) {
  QString error;
  if (!OpenTable(&error)) return;  // the window closes when its table cannot be opened
  exec();
  if (reloadOpers) reloadOpers();
}

void TFOpers::done(int r) {
  if (editedRow_ >= 0) PostRow();
  QString error;
  if (!CloseTable(&error)) ShowError(error);
  QDialog::done(r);
}

bool TFOpers::CloseTable(QString* error) { return table_.Close(error); }

void TFOpers::Reload() {
  filling_ = true;
  shown_ = table_.Rows();
  fresh_.assign(shown_.size(), false);
  Grid->setRowCount(int(shown_.size()));
  for (int r = 0; r < int(shown_.size()); ++r) ShowRow(r, shown_[size_t(r)]);
  editedRow_ = -1;
  filling_ = false;
}

void TFOpers::ShowRow(int r, const TOperatorRow& row) {
  const bool was = filling_;
  filling_ = true;
  const QString texts[] = {row.PswCode, row.Surname, row.Name, row.LastName, row.Passport};
  for (int c = 0; c < 5; ++c) {
    QTableWidgetItem* item = Grid->item(r, c);
    if (!item) {
      item = new QTableWidgetItem;
      Grid->setItem(r, c, item);
    }
    item->setText(texts[c]);
  }
  filling_ = was;
}

TOperatorRow TFOpers::RowAt(int r) const {
  TOperatorRow row = shown_[size_t(r)];
  auto text = [&](int c) { return Grid->item(r, c) ? Grid->item(r, c)->text() : QString(); };
  row.PswCode = text(0);
  row.Surname = text(1);
  row.Name = text(2);
  row.LastName = text(3);
  row.Passport = text(4);
  return row;
}

void TFOpers::MoveTo(int row) {
  if (row < 0 || row >= Grid->rowCount()) return;
  Grid->setCurrentCell(row, std::max(0, Grid->currentColumn()));
}

void TFOpers::InsertRow() {
  if (editedRow_ >= 0 && !PostRow()) return;
  const int r = Grid->rowCount();
  Grid->insertRow(r);
  shown_.push_back(table_.NewRow());
  fresh_.push_back(true);
  ShowRow(r, shown_.back());
  editedRow_ = r;
  Grid->setCurrentCell(r, 0);
}

bool TFOpers::PostRow() {
  const int r = editedRow_;
  if (r < 0 || r >= int(shown_.size())) return true;
  const TOperatorRow row = RowAt(r);
  try {
    table_.Post(row);
  } catch (const fb::Error& e) {
    ShowError(e.Message());
    return false;
  }
  shown_[size_t(r)] = row;
  fresh_[size_t(r)] = false;
  editedRow_ = -1;
  return true;
}

void TFOpers::CancelRow() {
  const int r = editedRow_;
  if (r < 0) return;
  editedRow_ = -1;
  if (fresh_[size_t(r)]) {
    shown_.erase(shown_.begin() + r);
    fresh_.erase(fresh_.begin() + r);
    Grid->removeRow(r);
  } else {
    ShowRow(r, shown_[size_t(r)]);
  }
}

void TFOpers::DeleteRow() {
  const int r = Grid->currentRow();
  if (r < 0 || r >= int(shown_.size())) return;
  if (ConfirmDelete && !ConfirmDelete()) return;
  if (!fresh_[size_t(r)]) {
    try {
      table_.Delete(shown_[size_t(r)].Id);
    } catch (const fb::Error& e) {
      ShowError(e.Message());
      return;
    }
  }
  if (editedRow_ == r) editedRow_ = -1;
  else if (editedRow_ > r) --editedRow_;
  shown_.erase(shown_.begin() + r);
  fresh_.erase(fresh_.begin() + r);
  filling_ = true;
  Grid->removeRow(r);
  filling_ = false;
}

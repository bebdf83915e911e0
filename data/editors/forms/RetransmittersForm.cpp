#include "data/editors/forms/RetransmittersForm.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

TfmEditRetransmitters::TfmEditRetransmitters(TMainDM& dm, TEditorDialogs dialogs, QWidget* parent)
    : QDialog(parent), filter_(dm), dialogs_(std::move(dialogs)) {
  setWindowTitle(QStringLiteral("Фильтр сообщение по номерам ретрансляторов"));
  grid = new QTableWidget(0, 2, this);
  grid->setHorizontalHeaderLabels({QStringLiteral("ретр.№"), QStringLiteral("Состояние")});
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->installEventFilter(this);
  lblNumber = new QLabel(this);
  lblState = new QLabel(this);
  bEnable = new QPushButton(QStringLiteral("Разрешить"), this);
  bEnable->setToolTip(QStringLiteral("Разрешает текущий ключ"));
  bDisable = new QPushButton(QStringLiteral("Запретить"), this);
  bDisable->setToolTip(QStringLiteral("Запрещает текущий ключ"));
  bClose = new QPushButton(QStringLiteral("Закрыть (ESC)"), this);
  auto* side = new QVBoxLayout;
  side->addWidget(lblNumber);
  side->addWidget(lblState);
  side->addWidget(bEnable);
  side->addWidget(bDisable);
  side->addStretch();
  side->addWidget(bClose);
  auto* l = new QHBoxLayout(this);
  l->addWidget(grid, 1);
  l->addLayout(side);
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const int h = s->availableGeometry().height();
    resize(360, h - h / 10);
  }
  connect(bEnable, &QPushButton::clicked, this, [this] { SetCurrent(true); });
  connect(bDisable, &QPushButton::clicked, this, [this] { SetCurrent(false); });
  connect(bClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(grid, &QTableWidget::currentCellChanged, this, [this] { ShowCurrent(); });
  Reload();
}

void TfmEditRetransmitters::Reload() {
  const int current = std::max(0, grid->currentRow());
  const TEditorResult r = filter_.Load(&rows_);
  if (!r.Ok()) dialogs_.Error(this, r.Error);
  grid->setRowCount(int(rows_.size()));
  for (int i = 0; i < int(rows_.size()); ++i) {
    auto* no = new QTableWidgetItem(QString::number(rows_[i].No));
    auto* state = new QTableWidgetItem(TRetransmitterFilter::StateText(rows_[i].Enabled));
    if (!rows_[i].Enabled) {
      no->setForeground(Qt::red);
      state->setForeground(Qt::red);
    }
    grid->setItem(i, 0, no);
    grid->setItem(i, 1, state);
  }
  if (!rows_.empty()) grid->setCurrentCell(std::min(current, int(rows_.size()) - 1), 0);
  ShowCurrent();
}

void TfmEditRetransmitters::ShowCurrent() {
  const int row = grid->currentRow();
  if (row < 0 || row >= int(rows_.size())) return;
  lblNumber->setText(QStringLiteral("Ретранслятор № %1").arg(rows_[row].No));
  lblState->setText(rows_[row].Enabled ? QStringLiteral("Разрешён") : QStringLiteral("Запрещён"));
  lblState->setStyleSheet(rows_[row].Enabled ? QString() : QStringLiteral("color: red"));
}

void TfmEditRetransmitters::SetCurrent(bool enabled) {
  const int row = grid->currentRow();
  if (row < 0 || row >= int(rows_.size())) return;
  const TEditorResult r = filter_.SetEnabled(rows_[row].No, enabled);
  if (!r.Ok()) dialogs_.Error(this, r.Error);
  Reload();
}

void TfmEditRetransmitters::Toggle() {
  const int row = grid->currentRow();
  if (row >= 0 && row < int(rows_.size())) SetCurrent(!rows_[row].Enabled);
}

bool TfmEditRetransmitters::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid && event->type() == QEvent::KeyPress) {
    const auto* k = static_cast<QKeyEvent*>(event);
    const bool keypad = k->modifiers() & Qt::KeypadModifier;
    if (k->key() == Qt::Key_Space) {
      Toggle();
      return true;
    }
    if (keypad && k->key() == Qt::Key_Plus) {
      SetCurrent(true);
      return true;
    }
    if (keypad && k->key() == Qt::Key_Minus) {
      SetCurrent(false);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

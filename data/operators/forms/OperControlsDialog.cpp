#include "data/operators/forms/OperControlsDialog.h"
#include "data/operators/forms/OkCancelRow.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfOperControls::TfOperControls(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fOperControls"));
  setWindowTitle(QStringLiteral("Редактирование прав доступа операторов"));
  clbOperControls = new QListWidget(this);
  clbOperControls->setObjectName(QStringLiteral("clbOperControls"));
  QHBoxLayout* buttons = OkCancelRow(this, BOK, BCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(clbOperControls);
  layout->addLayout(buttons);
  resize(380, 440);
}

void TfOperControls::Fill(const TOperControls& rights) {
  clbOperControls->clear();
  for (int n = 1; n <= kRightCount; ++n) {
    auto* item = new QListWidgetItem(rights[size_t(n)].Caption.isEmpty() ? RightCaption(n)
                                                                        : rights[size_t(n)].Caption,
                                     clbOperControls);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(rights[size_t(n)].Enabled ? Qt::Checked : Qt::Unchecked);
  }
}

TOperControls TfOperControls::Marks(const TOperControls& rights) const {
  TOperControls out = rights;
  for (int n = 1; n <= kRightCount && n <= clbOperControls->count(); ++n)
    out[size_t(n)].Enabled = clbOperControls->item(n - 1)->checkState() == Qt::Checked;
  return out;
}

bool TfOperControls::Execute(TOperControls& rights,
                             const std::function<bool(const TOperControls&)>& save) {
  Fill(rights);
  if (exec() != QDialog::Accepted) return false;
  const TOperControls before = rights;
  rights = Marks(rights);
  if (save && !save(rights)) {
    rights = before;  // not stored: the rights in use stay what the database holds
    return false;
  }
  return true;
}

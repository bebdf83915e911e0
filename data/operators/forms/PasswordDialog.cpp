#include "data/operators/forms/PasswordDialog.h"
#include "data/operators/forms/OkCancelRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFPsw::TFPsw(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FPsw"));
  setWindowTitle(QStringLiteral("Ввод пароля"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  lblText = new QLabel(QStringLiteral("Введите пароль"), this);
  lblText->setObjectName(QStringLiteral("lblText"));
  Edit = new QLineEdit(this);
  Edit->setObjectName(QStringLiteral("Edit"));
  Edit->setEchoMode(QLineEdit::Password);
  Edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
  QHBoxLayout* buttons = OkCancelRow(this, BOK, BCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblText);
  layout->addWidget(Edit);
  layout->addLayout(buttons);
  setMinimumWidth(260);
}

void TFPsw::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  Edit->setFocus();
}

bool AskPassword(QString& text, const QString& prompt, QWidget* parent) {
  TFPsw dialog(parent);
  dialog.lblText->setText(prompt);
  dialog.Edit->setText(text);
  const bool ok = dialog.exec() == QDialog::Accepted;
  text = dialog.Edit->text();
  dialog.Edit->clear();
  return ok;
}

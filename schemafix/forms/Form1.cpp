#include "schemafix/forms/Form1.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

TForm1::TForm1(const QString& folder, QWidget* parent) : QWidget(parent), fix_(folder) {
  setWindowTitle(QStringLiteral("Schemafix 2.6"));
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
  Label1->setAlignment(Qt::AlignCenter);
  BitBtn1 = new QPushButton(QStringLiteral("Convert"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn2 = new QPushButton(QStringLiteral("Close"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addLayout(buttons);
  resize(320, 120);
  connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
}

bool TForm1::FormCreate() {
  show();
  if (!fix_.DatabaseFile().isEmpty()) return true;
  QMessageBox::critical(this, windowTitle(), TSchemaFix::MissingText());
  close();
  return false;
}

void TForm1::BitBtn1Click() {
  switch (fix_.Convert()) {
    case TSchemaFix::Outcome::Failed:
      // The button stays enabled and the label unchanged: the user may try again.
      QMessageBox::critical(this, windowTitle(), fix_.Error);
      return;
    case TSchemaFix::Outcome::AlreadyModified:
      QMessageBox::information(this, windowTitle(), TSchemaFix::AlreadyText());
      break;
    case TSchemaFix::Outcome::Converted:
      break;
  }
  BitBtn1->setEnabled(false);
  Label1->setText(QStringLiteral("Ok!"));
}

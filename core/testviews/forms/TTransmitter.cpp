#include "core/testviews/forms/TTransmitter.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>

TTransmitter::TTransmitter(TTestTransmitter& logic, QWidget* parent)
    : QWidget(parent, Qt::Window), logic_(logic) {
  setObjectName(QStringLiteral("Transmitter"));
  setWindowTitle(QStringLiteral("Transmitter"));
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->addItems(TTestTransmitter::EventTexts());
  ComboBox1->setCurrentIndex(0);
  SpinEdit1 = new QSpinBox(this);
  SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
  SpinEdit1->setRange(TTestTransmitter::kMinObject, TTestTransmitter::kMaxObject);
  SpinEdit1->setValue(logic_.ObjectCode());
  BitBtn2 = new QPushButton(QStringLiteral("Send"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  auto* form = new QFormLayout(this);
  form->addRow(ComboBox1);
  form->addRow(SpinEdit1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BitBtn2);
  buttons->addWidget(close);
  form->addRow(buttons);
  connect(BitBtn2, &QPushButton::clicked, this, [this] {
    logic_.SetObjectCode(SpinEdit1->value());
    logic_.SelectCode(ComboBox1->currentIndex());
    logic_.Send();
  });
  connect(close, &QPushButton::clicked, this, &QWidget::hide);
}

void TTransmitter::closeEvent(QCloseEvent* e) {
  e->ignore();
  hide();
}

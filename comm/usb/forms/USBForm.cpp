#include "comm/usb/forms/USBForm.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "comm/usb/UsbReceivers.h"

TUSBForm::TUSBForm(TUsbReceivers& receivers, QWidget* parent) : QWidget(parent, Qt::Window), receivers_(receivers) {
  setWindowTitle(QStringLiteral("Приемники USB"));
  setObjectName(QStringLiteral("USBForm"));
  auto* grid = new QGridLayout(this);
  Label1 = new QLabel(QStringLiteral("Список приемников"), this);
  Label2 = new QLabel(QStringLiteral("Принято"), this);
  Label3 = new QLabel(QStringLiteral("0 приемников из 0"), this);
  RecList = new QPlainTextEdit(this);
  RecList->setReadOnly(true);
  RecList->setMaximumWidth(180);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  BitBtn2 = new QPushButton(QStringLiteral("Открыть"), this);
  BitBtn3 = new QPushButton(QStringLiteral("C"), this);
  BitBtn1 = new QPushButton(QStringLiteral("Закрыть"), this);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(Label2, 0, 1);
  grid->addWidget(RecList, 1, 0);
  grid->addWidget(Memo1, 1, 1, 1, 3);
  grid->addWidget(Label3, 2, 0);
  grid->addWidget(BitBtn2, 2, 1);
  grid->addWidget(BitBtn3, 2, 2);
  grid->addWidget(BitBtn1, 2, 3);
  resize(720, 360);

  connect(BitBtn2, &QPushButton::clicked, &receivers_, &TUsbReceivers::Reopen);
  connect(BitBtn3, &QPushButton::clicked, &receivers_, &TUsbReceivers::ClearLog);
  connect(BitBtn1, &QPushButton::clicked, this, &QWidget::hide);
  connect(&receivers_, &TUsbReceivers::ReceiversChanged, this, &TUSBForm::ShowReceivers);
  connect(&receivers_, &TUsbReceivers::StatusChanged, this, &TUSBForm::ShowStatus);
  connect(&receivers_, &TUsbReceivers::LogLineAdded, this, &TUSBForm::AddLine);
  connect(&receivers_, &TUsbReceivers::LogCleared, Memo1, &QPlainTextEdit::clear);
  ShowReceivers();
  ShowStatus();
  Memo1->setPlainText(receivers_.Log().Lines().join(u'\n'));
}

void TUSBForm::ShowReceivers() { RecList->setPlainText(receivers_.RecList.join(u'\n')); }

void TUSBForm::ShowStatus() {
  Label3->setText(receivers_.StatusText());
  QPalette p = Label3->palette();
  p.setColor(QPalette::WindowText, receivers_.StatusColor());
  Label3->setPalette(p);
}

void TUSBForm::AddLine(const QString& line, bool rebuilt) {
  if (rebuilt) {
    // The log dropped its oldest lines: show what it keeps, caret at the end.
    QStringList lines = receivers_.Log().Lines();
    Memo1->setPlainText(lines.join(u'\n'));
  } else {
    Memo1->appendPlainText(line);
  }
  Memo1->moveCursor(QTextCursor::End);
}

#include "comm/mail/forms/PagerForm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "comm/mail/MailDrop.h"

TfPager::TfPager(TMailDrop& mail, QWidget* parent) : QWidget(parent, Qt::Window), mail_(mail) {
  setWindowTitle(QStringLiteral("Сообщение на пейджер"));
  auto* form = new QFormLayout(this);
  eAddr = new QLineEdit(this);
  eMsg = new QPlainTextEdit(this);
  form->addRow(QStringLiteral("Получатель"), eAddr);
  form->addRow(QStringLiteral("Сообщение"), eMsg);
  auto* buttons = new QHBoxLayout;
  bSend = new QPushButton(QStringLiteral("Послать"), this);
  bClose = new QPushButton(QStringLiteral("Закрыть"), this);
  buttons->addWidget(bSend);
  buttons->addWidget(bClose);
  form->addRow(buttons);
  connect(bSend, &QPushButton::clicked, this, &TfPager::bSendClick);
  connect(bClose, &QPushButton::clicked, this, &QWidget::close);
}

TfPager* TfPager::ShowPagerRetry(TMailDrop& mail, const QString& pagerNum, const QString& text,
                                 QWidget* parent) {
  auto* w = new TfPager(mail, parent);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setWindowTitle(QStringLiteral("Ошибка при отправке сообщения на пейджер"));
  w->eAddr->setText(pagerNum);
  w->eMsg->setPlainText(text);
  w->show();
  return w;
}

void TfPager::bSendClick() {
  QString error;
  if (!mail_.SendToPager(eAddr->text(), eMsg->toPlainText(), &error)) {
    QMessageBox::critical(this, windowTitle(), error);
    return;
  }
  close();
}

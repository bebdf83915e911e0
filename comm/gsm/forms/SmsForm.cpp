#include "comm/gsm/forms/SmsForm.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "comm/gsm/GsmModem.h"
#include "core/settings/Settings.h"
#include "platform/clock/Clock.h"

TFSMS::TFSMS(TGsmModem& modem, const TSettings& settings, std::function<int32_t()> operatorId,
             const ISmsRecipients* recipients, QWidget* parent)
    : QWidget(parent, Qt::Window), modem_(modem), settings_(settings),
      operatorId_(std::move(operatorId)), recipients_(recipients) {
  setWindowTitle(QStringLiteral("SMS"));
  auto* layout = new QVBoxLayout(this);
  lblCaption = new QLabel(this);
  layout->addWidget(lblCaption);
  layout->addWidget(new QLabel(QStringLiteral("Телефоны"), this));
  mPhones = new QPlainTextEdit(this);
  layout->addWidget(mPhones);
  auto* pickers = new QHBoxLayout;
  bSelAddr = new QPushButton(QStringLiteral("Адресат"), this);
  bSelGroup = new QPushButton(QStringLiteral("Группа"), this);
  pickers->addWidget(bSelAddr);
  pickers->addWidget(bSelGroup);
  layout->addLayout(pickers);
  layout->addWidget(new QLabel(QStringLiteral("Сообщение"), this));
  Emsg = new QPlainTextEdit(this);
  layout->addWidget(Emsg);
  BSend = new QPushButton(QStringLiteral("Послать"), this);
  layout->addWidget(BSend);
  auto* balance = new QHBoxLayout;
  USSD = new QLineEdit(QStringLiteral("*102#"), this);
  BitBtn1 = new QPushButton(QStringLiteral("Баланс"), this);
  balance->addWidget(USSD);
  balance->addWidget(BitBtn1);
  layout->addLayout(balance);
  Balance = new QPlainTextEdit(this);
  Balance->setReadOnly(true);
  layout->addWidget(Balance);

  connect(mPhones, &QPlainTextEdit::textChanged, this, [this] { lblCaption->clear(); });
  connect(BSend, &QPushButton::clicked, this, &TFSMS::BSendClick);
  connect(BitBtn1, &QPushButton::clicked, this, &TFSMS::BitBtn1Click);
  connect(bSelAddr, &QPushButton::clicked, this, [this] { Pick(false); });
  connect(bSelGroup, &QPushButton::clicked, this, [this] { Pick(true); });
}

TFSMS* TFSMS::ShowRetry(TGsmModem& modem, const TSettings& settings,
                        std::function<int32_t()> operatorId, const TSMS& sms, QWidget* parent) {
  auto* w = new TFSMS(modem, settings, std::move(operatorId), nullptr, parent);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setWindowTitle(QStringLiteral("Не удалось послать сообщение. Повторить?"));
  w->Emsg->setPlainText(sms.Text);
  w->mPhones->setPlainText(sms.Phone);
  w->show();
  return w;
}

void TFSMS::showEvent(QShowEvent* e) {
  Balance->clear();
  QWidget::showEvent(e);
}

void TFSMS::BSendClick() {
  QueueSmsForPhones(modem_, mPhones->toPlainText(), Emsg->toPlainText(),
                    operatorId_ ? operatorId_() : 0, Now());
  close();
}

void TFSMS::BitBtn1Click() {
  Balance->clear();
  if (!settings_.USSD.isEmpty()) USSD->setText(settings_.USSD);
  const QString now = modem_.RequestBalance(USSD->text());
  if (!now.isEmpty()) AddBalanceLine(now);
}

void TFSMS::AddBalanceLine(const QString& text) { Balance->appendPlainText(text); }

void TFSMS::Pick(bool groups) {
  const std::vector<TSmsRecipient> list =
      recipients_ ? (groups ? recipients_->Groups() : recipients_->Addresses()) : std::vector<TSmsRecipient>();
  if (list.empty()) {
    QMessageBox::information(this, windowTitle(),
                             groups ? QStringLiteral("Нет групп рассылки.") : QStringLiteral("Адресная книга пуста."));
    return;
  }
  QStringList names;
  for (const TSmsRecipient& r : list) names += r.Name;
  bool ok = false;
  const QString name = QInputDialog::getItem(this, groups ? QStringLiteral("Группа") : QStringLiteral("Адресат"),
                                             QString(), names, 0, false, &ok);
  if (!ok) return;
  const TSmsRecipient& r = list[size_t(names.indexOf(name))];
  mPhones->setPlainText(r.Phones.join(u'\n'));
  lblCaption->setText((groups ? QStringLiteral("Выбрана группа ") : QStringLiteral("Выбран адресат ")) + r.Name);
}

TfZentarList::TfZentarList(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Сообщения Сиртан GSM"));
  auto* layout = new QVBoxLayout(this);
  mZentar = new QPlainTextEdit(this);
  mZentar->setReadOnly(true);
  layout->addWidget(mZentar);
}

void TfZentarList::AddZentarMessage(const QString& text) {
  lines_.Add(text);
  mZentar->setPlainText(lines_.Lines().join(u'\n'));
}

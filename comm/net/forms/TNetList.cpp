#include "comm/net/forms/TNetList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeEdit>

namespace net {

namespace {
const QString kYes = QStringLiteral("Да"), kNo = QStringLiteral("Нет");
}

TNetList::TNetList(TNetConsoles& net, TSettings& settings, TPorts ports, QWidget* parent)
    : QDialog(parent), net_(net), settings_(settings), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("NetList"));
  setWindowTitle(QStringLiteral("Сетевые настройки"));
  StringGrid1 = new QTableWidget(0, 4, this);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setHorizontalHeaderLabels({QStringLiteral("Наименование принимающих ПЦН"), QStringLiteral("IP-адрес"),
                                          QStringLiteral("Порт"), QStringLiteral("Включ.")});
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, &TNetList::GridDoubleClick);

  RemotePCN_Name = new QLineEdit(this);
  RemotePCN_Address = new QLineEdit(this);
  RemotePCN_Port = new QLineEdit(QStringLiteral("10047"), this);
  RemotePCN_OnOff = new QComboBox(this);
  RemotePCN_OnOff->addItems({kYes, kNo});
  Password = new QLineEdit(this);
  Password->setEchoMode(QLineEdit::Password);
  auto* add = new QPushButton(QStringLiteral("Добавить"), this);
  auto* del = new QPushButton(QStringLiteral("Удалить"), this);
  connect(add, &QPushButton::clicked, this, &TNetList::AddRemotePCNClick);
  connect(del, &QPushButton::clicked, this, &TNetList::DeleteRemotePCNClick);
  auto* row = new QGridLayout;
  const QStringList heads{QStringLiteral("Наименование принимающего ПЦН"), QStringLiteral("IP-адрес"),
                          QStringLiteral("Порт"), QStringLiteral("Включ."), QStringLiteral("Пароль")};
  QWidget* fields[] = {RemotePCN_Name, RemotePCN_Address, RemotePCN_Port, RemotePCN_OnOff, Password};
  for (int i = 0; i < 5; ++i) {
    row->addWidget(new QLabel(heads[i], this), 0, i);
    row->addWidget(fields[i], 1, i);
  }
  row->addWidget(add, 1, 5);
  row->addWidget(del, 1, 6);

  PCNPageSel = new QComboBox(this);
  auto* write = new QPushButton(QStringLiteral("Записать на стр."), this);
  connect(write, &QPushButton::clicked, this, &TNetList::WriteToPageClick);

  ServerEnabled = new QCheckBox(QStringLiteral("Разрешить прием"), this);
  ServerName = new QLineEdit(QStringLiteral("127.0.0.1"), this);
  ServerPort = new QLineEdit(QStringLiteral("10047"), this);
  Password_Srv = new QLineEdit(this);
  Password_Srv->setEchoMode(QLineEdit::Password);
  connect(ServerEnabled, &QCheckBox::clicked, this, [this] {
    ApplyServerControls();
    net_.ServerEnabledChanged();
    ServerEnabled->setChecked(settings_.ServerEnabled);
  });
  ReconnectTime = new QSpinBox(this);
  ReconnectTime->setRange(5, 3600);
  ReconnectTime->setSingleStep(5);
  ReconnectTime->setValue(60);
  NetBufferSize = new QSpinBox(this);
  NetBufferSize->setRange(0, 1000);
  NetBufferSize->setSingleStep(50);
  NetBufferSize->setValue(250);
  AutoTestObject = new QLineEdit(QStringLiteral("0"), this);
  connect(AutoTestObject, &QLineEdit::editingFinished, this, &TNetList::AutoTestObjectExit);
  NetTestPeriod = new QTimeEdit(this);
  NetTestPeriod->setDisplayFormat(QStringLiteral("mm:ss"));
  NetTestPeriod->setTime(QTime(0, 1, 10));
  NetTestOn = new QCheckBox(this);
  connect(NetTestPeriod, &QTimeEdit::timeChanged, this, &TNetList::NetTestPeriodChange);
  connect(NetTestOn, &QCheckBox::toggled, this, &TNetList::NetTestPeriodChange);

  auto* server = new QFormLayout;
  server->addRow(ServerEnabled);
  server->addRow(QStringLiteral("IP-адрес приемника"), ServerName);
  server->addRow(QStringLiteral("Порт"), ServerPort);
  server->addRow(QStringLiteral("Пароль"), Password_Srv);
  auto* reconnect = new QHBoxLayout;
  reconnect->addWidget(ReconnectTime);
  reconnect->addWidget(new QLabel(QStringLiteral("сек"), this));
  server->addRow(QStringLiteral("Повторное соединение через"), reconnect);
  server->addRow(QStringLiteral("Передавать автотест объекта "), AutoTestObject);
  auto* period = new QHBoxLayout;
  period->addWidget(NetTestOn);
  period->addWidget(NetTestPeriod);
  period->addWidget(new QLabel(QStringLiteral("(мин:сек)"), this));
  server->addRow(QStringLiteral("каждые"), period);
  server->addRow(QStringLiteral("Буфер сообщений"), NetBufferSize);

  auto* ok = new QPushButton(QStringLiteral("Ok"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  connect(ok, &QPushButton::clicked, this, &TNetList::OkBtnClick);
  connect(cancel, &QPushButton::clicked, this, &TNetList::CancelBtnClick);
  auto* page = new QHBoxLayout;
  page->addWidget(PCNPageSel, 1);
  page->addWidget(write);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(StringGrid1, 1);
  layout->addLayout(row);
  layout->addLayout(page);
  layout->addLayout(server);
  layout->addLayout(buttons);
  connect(&net_, &TNetConsoles::IndicatorsChanged, this, &TNetList::RefreshGrid);
}

void TNetList::Prepare() {
  noted_ = settings_;
  ServerEnabled->setChecked(settings_.ServerEnabled);
  if (!settings_.ServerName.isEmpty()) ServerName->setText(settings_.ServerName);
  if (!settings_.ServerPort.isEmpty()) ServerPort->setText(settings_.ServerPort);
  Password_Srv->setText(settings_.Password_Srv);
  ReconnectTime->setValue(settings_.ReconnectTime);
  NetBufferSize->setValue(settings_.NetBufferSize);
  AutoTestObject->setText(settings_.AutoTestObject);
  NetTestOn->setChecked(settings_.NetTestOn);
  NetTestPeriod->setTime(QTime(0, 0).addSecs(settings_.NetTestPeriod));
  PCNPageSel->clear();
  if (ports_.PageCaptions) PCNPageSel->addItems(ports_.PageCaptions());
  RefreshGrid();
}

void TNetList::RefreshGrid() {
  const auto& rows = net_.Rows();
  StringGrid1->setRowCount(int(rows.size()));
  for (int i = 0; i < int(rows.size()); ++i) {
    const TNetRow& r = *rows[i];
    const QString cells[4] = {r.Name + (r.Marked ? QStringLiteral(" ●") : QString()), r.Address, r.Port,
                              r.On ? kYes : kNo};
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      if (c == 3 && r.On) item->setBackground(r.Linked ? Qt::green : Qt::red);
      StringGrid1->setItem(i, c, item);
    }
  }
}

void TNetList::AddRemotePCNClick() {
  TPeerEntry e{RemotePCN_Name->text(), RemotePCN_Address->text(), RemotePCN_Port->text(), Password->text(),
               RemotePCN_OnOff->currentText() == kYes};
  net_.AddPeer(e);  // the network shows the error box
  RefreshGrid();
}

void TNetList::DeleteRemotePCNClick() {
  const int row = StringGrid1->currentColumn() == 0 ? StringGrid1->currentRow() : -1;
  net_.DeletePeer(row);
  RefreshGrid();
}

void TNetList::GridDoubleClick(int row, int column) {
  if (column == 3) net_.TogglePeerOn(row);
  if (column == 0) net_.TogglePeerMark(row);
  RefreshGrid();
}

void TNetList::WriteToPageClick() {
  if (PCNPageSel->count() == 0) {
    if (ports_.Error) ports_.Error(QStringLiteral("Нет страниц для записи"));
    return;
  }
  const QStringList names = net_.MarkedNames();
  if (names.isEmpty() && ports_.Confirm &&
      !ports_.Confirm(QStringLiteral("Нет отмеченных ПЦН для записи. Все принимающие ПЦН на странице ") +
                      PCNPageSel->currentText() + QStringLiteral(" будут удалены. Продолжить ?")))
    return;
  if (ports_.WriteToPage) ports_.WriteToPage(PCNPageSel->currentIndex(), names);
}

void TNetList::AutoTestObjectExit() {
  const QString err = CheckAutoTestObject(AutoTestObject->text());
  if (err.isEmpty()) return;
  if (ports_.Error) ports_.Error(err);
  AutoTestObject->setText(QStringLiteral("0"));
}

void TNetList::NetTestPeriodChange() {
  int32_t seconds = QTime(0, 0).secsTo(NetTestPeriod->time());
  if (ClampAutoTestPeriod(NetTestOn->isChecked(), &seconds)) {
    if (ports_.Error) ports_.Error(kAutoTestPeriodMessage);
    NetTestPeriod->setTime(QTime(0, 0).addSecs(seconds));
  }
}

void TNetList::ApplyServerControls() {
  settings_.ServerEnabled = ServerEnabled->isChecked();
  settings_.ServerName = ServerName->text();
  settings_.ServerPort = ServerPort->text();
  settings_.Password_Srv = Password_Srv->text();
  settings_.ReconnectTime = ReconnectTime->value();
  settings_.NetBufferSize = NetBufferSize->value();
  settings_.AutoTestObject = AutoTestObject->text();
  settings_.NetTestOn = NetTestOn->isChecked();
  settings_.NetTestPeriod = QTime(0, 0).secsTo(NetTestPeriod->time());
}

void TNetList::OkBtnClick() {
  ApplyServerControls();
  accept();
}

void TNetList::CancelBtnClick() {
  const bool wasEnabled = settings_.ServerEnabled;
  settings_.ServerEnabled = noted_.ServerEnabled;
  settings_.ServerName = noted_.ServerName;
  settings_.ServerPort = noted_.ServerPort;
  settings_.Password_Srv = noted_.Password_Srv;
  settings_.ReconnectTime = noted_.ReconnectTime;
  settings_.NetBufferSize = noted_.NetBufferSize;
  settings_.AutoTestObject = noted_.AutoTestObject;
  settings_.NetTestOn = noted_.NetTestOn;
  settings_.NetTestPeriod = noted_.NetTestPeriod;
  if (wasEnabled != settings_.ServerEnabled) net_.ServerEnabledChanged();
  reject();
}

}  // namespace net

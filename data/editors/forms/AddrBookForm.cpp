#include "data/editors/forms/AddrBookForm.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
QTableWidget* table(QWidget* parent, const QStringList& headers) {
  auto* t = new QTableWidget(0, int(headers.size()), parent);
  t->setHorizontalHeaderLabels(headers);
  t->horizontalHeader()->setStretchLastSection(true);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  return t;
}
}  // namespace

TfAddrBook::TfAddrBook(TMainDM& dm, TEditorDialogs dialogs, QWidget* parent)
    : QDialog(parent), book_(dm), dialogs_(std::move(dialogs)) {
  setWindowTitle(QStringLiteral("Адресная книга"));
  Tabs = new QTabWidget(this);
  auto* addrPage = new QWidget;
  gAddr = table(addrPage, {QStringLiteral("Адресат"), QStringLiteral("SMS-адрес")});
  bAddAddr = new QPushButton(QStringLiteral("Добавить строку"), addrPage);
  bDelAddr = new QPushButton(QStringLiteral("Удалить строку"), addrPage);
  auto* al = new QVBoxLayout(addrPage);
  auto* ab = new QHBoxLayout;
  ab->addWidget(bAddAddr);
  ab->addWidget(bDelAddr);
  ab->addStretch();
  al->addLayout(ab);
  al->addWidget(gAddr);
  Tabs->addTab(addrPage, QStringLiteral("Адресаты"));

  auto* groupPage = new QWidget;
  auto* groupsBox = new QGroupBox(QStringLiteral("Группы"), groupPage);
  gGroups = table(groupsBox, {QStringLiteral("Название группы")});
  bAddGroup = new QPushButton(QStringLiteral("Добавить строку"), groupsBox);
  bDelGroup = new QPushButton(QStringLiteral("Удалить строку"), groupsBox);
  auto* gl = new QVBoxLayout(groupsBox);
  auto* gb = new QHBoxLayout;
  gb->addWidget(bAddGroup);
  gb->addWidget(bDelGroup);
  gl->addLayout(gb);
  gl->addWidget(gGroups);
  auto* membersBox = new QGroupBox(QStringLiteral("Адресаты группы"), groupPage);
  gMembers = table(membersBox, {QStringLiteral("Адресат"), QStringLiteral("SMS адрес")});
  gMembers->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cbNewMember = new QComboBox(membersBox);
  bAddMember = new QPushButton(QStringLiteral("Добавить строку"), membersBox);
  bDelMember = new QPushButton(QStringLiteral("Удалить строку"), membersBox);
  auto* ml = new QVBoxLayout(membersBox);
  auto* mb = new QHBoxLayout;
  mb->addWidget(cbNewMember, 1);
  mb->addWidget(bAddMember);
  mb->addWidget(bDelMember);
  ml->addLayout(mb);
  ml->addWidget(gMembers);
  auto* pl = new QHBoxLayout(groupPage);
  pl->addWidget(groupsBox);
  pl->addWidget(membersBox);
  Tabs->addTab(groupPage, QStringLiteral("Группы адресатов"));
  auto* l = new QVBoxLayout(this);
  l->addWidget(Tabs);
  resize(620, 400);

  auto report = [this](const TEditorResult& r) {
    if (!r.Ok()) dialogs_.Error(this, r.Error);
  };
  connect(bAddAddr, &QPushButton::clicked, this, [this] {
    // A new row is written once both required fields are typed.
    filling_ = true;
    const int row = gAddr->rowCount();
    gAddr->insertRow(row);
    gAddr->setItem(row, 0, new QTableWidgetItem);
    gAddr->setItem(row, 1, new QTableWidgetItem);
    gAddr->setCurrentCell(row, 0);
    filling_ = false;
  });
  connect(gAddr, &QTableWidget::cellChanged, this, [this, report](int row, int) {
    if (filling_) return;
    TAddressee a;
    a.Name = gAddr->item(row, 0) ? gAddr->item(row, 0)->text() : QString();
    a.SmsAddr = gAddr->item(row, 1) ? gAddr->item(row, 1)->text() : QString();
    if (row < int(addr_.size())) {
      a.Id = addr_[row].Id;
      a.PagerAddr = addr_[row].PagerAddr;
      const TEditorResult r = book_.UpdateAddressee(a);
      report(r);
      if (!r.Ok()) Reload();
      return;
    }
    if (a.Name.isEmpty() || a.SmsAddr.isEmpty()) return;  // still being typed
    report(book_.AddAddressee(&a));
    Reload();
  });
  connect(bDelAddr, &QPushButton::clicked, this, [this, report] {
    const int row = gAddr->currentRow();
    if (row >= 0 && row < int(addr_.size())) report(book_.DeleteAddressee(addr_[row].Id));
    Reload();
  });
  connect(bAddGroup, &QPushButton::clicked, this, [this, report] {
    TAddressGroup g{0, QStringLiteral("Новая группа")};
    report(book_.AddGroup(&g));
    Reload();
  });
  connect(gGroups, &QTableWidget::cellChanged, this, [this, report](int row, int) {
    if (filling_ || row >= int(groups_.size())) return;
    TAddressGroup g = groups_[row];
    g.Name = gGroups->item(row, 0)->text();
    const TEditorResult r = book_.RenameGroup(g);
    report(r);
    if (!r.Ok()) Reload();
  });
  connect(bDelGroup, &QPushButton::clicked, this, [this, report] {
    const int row = gGroups->currentRow();
    if (row >= 0 && row < int(groups_.size())) report(book_.DeleteGroup(groups_[row].Id));
    Reload();
  });
  connect(gGroups, &QTableWidget::currentCellChanged, this, [this] { ReloadMembers(); });
  connect(bAddMember, &QPushButton::clicked, this, [this, report] {
    const int row = gGroups->currentRow();
    if (row < 0 || row >= int(groups_.size()) || cbNewMember->currentIndex() < 0) return;
    report(book_.AddMember(groups_[row].Id, cbNewMember->currentData().toInt()));
    ReloadMembers();
  });
  connect(bDelMember, &QPushButton::clicked, this, [this, report] {
    const int row = gGroups->currentRow();
    const int m = gMembers->currentRow();
    if (row < 0 || row >= int(groups_.size()) || m < 0 || m >= int(members_.size())) return;
    report(book_.RemoveMember(groups_[row].Id, members_[m].Id));
    ReloadMembers();
  });
  Reload();
}

void TfAddrBook::Reload() {
  filling_ = true;
  TEditorResult r = book_.Addressees(&addr_);
  if (r.Ok()) r = book_.Groups(&groups_);
  if (!r.Ok()) dialogs_.Error(this, r.Error);
  gAddr->setRowCount(int(addr_.size()));
  cbNewMember->clear();
  for (int i = 0; i < int(addr_.size()); ++i) {
    gAddr->setItem(i, 0, new QTableWidgetItem(addr_[i].Name));
    gAddr->setItem(i, 1, new QTableWidgetItem(addr_[i].SmsAddr));
    cbNewMember->addItem(addr_[i].Name, addr_[i].Id);
  }
  const int current = gGroups->currentRow();
  gGroups->setRowCount(int(groups_.size()));
  for (int i = 0; i < int(groups_.size()); ++i) gGroups->setItem(i, 0, new QTableWidgetItem(groups_[i].Name));
  if (!groups_.empty()) gGroups->setCurrentCell(std::clamp(current, 0, int(groups_.size()) - 1), 0);
  filling_ = false;
  ReloadMembers();
}

void TfAddrBook::ReloadMembers() {
  members_.clear();
  const int row = gGroups->currentRow();
  if (row >= 0 && row < int(groups_.size())) {
    const TEditorResult r = book_.Members(groups_[row].Id, &members_);
    if (!r.Ok()) dialogs_.Error(this, r.Error);
  }
  gMembers->setRowCount(int(members_.size()));
  for (int i = 0; i < int(members_.size()); ++i) {
    gMembers->setItem(i, 0, new QTableWidgetItem(members_[i].Name));
    gMembers->setItem(i, 1, new QTableWidgetItem(members_[i].SmsAddr));
  }
}

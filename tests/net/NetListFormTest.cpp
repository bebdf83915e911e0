// The "Сетевые настройки" window driven through its controls, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeEdit>

#include "comm/net/forms/TNetList.h"
#include "platform/clock/Clock.h"
#include "tests/support/WidgetsTestApp.h"

using namespace net;

namespace {

class NetListFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureWidgetsApp();
    TNetPorts p;
    p.ErrorBox = [this](const QString& t) { errors << t; };
    p.Archive = [](const QString&, int) {};
    p.OwnAddresses = [] { return QList<QHostAddress>{QHostAddress("127.0.0.1")}; };
    netw = std::make_unique<TNetConsoles>(settings, cards, p);
    TNetList::TPorts fp;
    fp.PageCaptions = [] { return QStringList{"Город", "Область"}; };
    fp.WriteToPage = [this](int page, const QStringList& names) {
      written.push_back({page, names});
      return true;
    };
    fp.Confirm = [this](const QString& t) {
      confirms << t;
      return confirmAnswer;
    };
    fp.Error = [this](const QString& t) { errors << t; };
    form = std::make_unique<TNetList>(*netw, settings, fp);
    form->Prepare();
  }
  void TearDown() override {
    form.reset();
    netw.reset();
  }
  void TypeRow(const QString& name, const QString& address, const QString& port, const QString& pw) {
    form->RemotePCN_Name->setText(name);
    form->RemotePCN_Address->setText(address);
    form->RemotePCN_Port->setText(port);
    form->Password->setText(pw);
    form->AddRemotePCNClick();
  }
  ScopedManualClock clock{dt::encodeDate(2026, 12, 11)};
  TSettings settings;
  TCards cards;
  std::unique_ptr<TNetConsoles> netw;
  std::unique_ptr<TNetList> form;
  QStringList errors, confirms;
  bool confirmAnswer = false;
  std::vector<std::pair<int, QStringList>> written;
};

TEST_F(NetListFormTest, RowsAreAddedCheckedMarkedAndWrittenToAPage) {
  EXPECT_EQ(form->windowTitle(), "Сетевые настройки");
  TypeRow("Север", "10.0.0.1", "10047", "pass1");
  TypeRow("Юг", "10.0.0.1", "10047", "");
  EXPECT_EQ(errors, QStringList{"Указанный адрес ПЦН есть в таблице"});
  ASSERT_EQ(form->StringGrid1->rowCount(), 1);
  EXPECT_EQ(form->StringGrid1->item(0, 0)->text(), "Север");
  EXPECT_EQ(form->StringGrid1->item(0, 3)->text(), "Да");

  form->WriteToPageClick();  // nothing marked: asks, and No stops
  ASSERT_EQ(confirms.size(), 1);
  EXPECT_EQ(confirms[0], "Нет отмеченных ПЦН для записи. Все принимающие ПЦН на странице Город будут удалены. Продолжить ?");
  EXPECT_TRUE(written.empty());
  form->GridDoubleClick(0, 0);  // mark
  form->PCNPageSel->setCurrentIndex(1);
  form->WriteToPageClick();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].first, 1);
  EXPECT_EQ(written[0].second, QStringList{"Север"});
  form->GridDoubleClick(0, 3);
  EXPECT_EQ(form->StringGrid1->item(0, 3)->text(), "Нет");
}

TEST_F(NetListFormTest, AutotestFieldsAndCancelPutsTheServerSettingsBack) {
  form->AutoTestObject->setText("999");
  form->AutoTestObjectExit();
  EXPECT_EQ(form->AutoTestObject->text(), "0");
  EXPECT_EQ(errors.back(), "Номер объекта для автотеста должен быть от 1001 до 32500 или 0");
  form->NetTestOn->setChecked(true);
  form->NetTestPeriod->setTime(QTime(0, 0, 30));
  EXPECT_EQ(form->NetTestPeriod->time(), QTime(0, 1, 10));
  EXPECT_EQ(errors.back(), "Минимальный период автотеста = 1 мин. 10 сек.");

  settings.ServerPort = "10047";
  form->Prepare();
  form->ServerPort->setText("0");
  form->ServerName->setText("127.0.0.1");
  form->ServerEnabled->click();  // starts the listening side
  EXPECT_TRUE(netw->ServerActive());
  form->CancelBtnClick();        // the noted values come back: the side stops
  EXPECT_FALSE(settings.ServerEnabled);
  EXPECT_EQ(settings.ServerPort, "10047");
  EXPECT_FALSE(netw->ServerActive());
}

}  // namespace

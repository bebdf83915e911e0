// Catalogue editor windows offscreen, driven through their buttons, cells and keys.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QKeyEvent>

#include "data/editors/forms/AddrBookForm.h"
#include "data/editors/forms/EditEventsForm.h"
#include "data/editors/forms/FirmForm.h"
#include "data/editors/forms/MsgGroupForm.h"
#include "data/editors/forms/RetransmittersForm.h"
#include "data/editors/forms/SelAddrForm.h"
#include "data/editors/forms/VisualPagesForm.h"
#include "tests/data/DataFixture.h"
#include "tests/support/WidgetsTestApp.h"

namespace {

void key(QWidget* w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
  QKeyEvent e(QEvent::KeyPress, k, m, k == Qt::Key_Space ? " " : "");
  QCoreApplication::sendEvent(w, &e);
}

class EditorForms : public DataFixture {
 protected:
  static void SetUpTestSuite() { testsupport::EnsureWidgetsApp(); }
  void SetUp() override {
    DataFixture::SetUp();
    Connect();
    Exec("set generator GEN_KEY to 1000");
    dialogs.Error = [this](QWidget*, const QString& t) { errors << t; };
    dialogs.Confirm = [this](QWidget*, const QString& t) {
      questions << t;
      return answer;
    };
  }
  TEditorDialogs dialogs;
  QStringList errors, questions;
  bool answer = false;
};

TEST_F(EditorForms, FirmsAddEditAndRefusedDelete) {
  TFFirm f(*dm, dialogs);
  EXPECT_EQ(f.windowTitle(), "Редактирование списка фирм");
  f.bAdd->click();
  ASSERT_EQ(f.grid->rowCount(), 1);
  f.grid->item(0, 0)->setText("Альфа");
  EXPECT_EQ(Count("select count(*) from firms where name='Альфа'"), 1);
  Exec("insert into objects (id, code, firm_id) values (1, 1001, (select id from firms))");
  f.grid->setCurrentCell(0, 0);
  f.bDelete->click();
  EXPECT_EQ(errors, QStringList({"Удаление невозможно. Сначала удалите фирму из карточек объектов"}));
  EXPECT_EQ(f.grid->rowCount(), 1);
}

TEST_F(EditorForms, PagesAskBeforeDeletingTheirCards) {
  Exec("insert into vpages (id, caption, isactive) values (2, 'Север', 1)");
  Exec("insert into objects (id, code, vpageid) values (1, 1001, 2)");
  TCards cards(1);
  cards[0].Id = 1;
  cards[0].Code = 1001;
  cards[0].VPageId = 2;
  TPageEditor editor(*dm, ReadPages(*dm), cards);
  TFVisualPages f(editor, dialogs);
  ASSERT_EQ(f.grid->rowCount(), 1);
  f.grid->setCurrentCell(0, 0);
  answer = false;
  f.bDelete->click();  // "No" deletes nothing
  EXPECT_EQ(questions, QStringList({"Все карточки страницы будут удалены. Продолжить?"}));
  EXPECT_EQ(Count("select count(*) from objects"), 1);
  EXPECT_EQ(f.grid->rowCount(), 1);
  answer = true;
  f.bDelete->click();
  EXPECT_EQ(Count("select count(*) from objects"), 0);
  EXPECT_TRUE(cards.empty());
  EXPECT_EQ(f.grid->rowCount(), 0);
  f.bAdd->click();
  ASSERT_EQ(f.grid->rowCount(), 1);
  f.grid->item(0, 0)->setText("Юг");
  EXPECT_EQ(Count("select count(*) from vpages where id=3 and caption='Юг'"), 1);
  emit f.grid->cellDoubleClicked(0, 0);
  EXPECT_EQ(Count("select isactive from vpages where id=3"), 0);
}

TEST_F(EditorForms, EventsOkWritesCancelDoesNot) {
  {
    TFEditEvents f(*dm, dialogs);
    f.grid->item(26, 2)->setCheckState(Qt::Unchecked);
    f.bCancel->click();
  }
  EXPECT_EQ(Count("select eventactive from msgs where code=26"), 1);
  TFEditEvents f(*dm, dialogs);
  f.grid->item(26, 2)->setCheckState(Qt::Unchecked);
  f.grid->item(25, 0)->setText("ПАНИКА");
  f.bOK->click();
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(Count("select eventactive from msgs where code=26"), 0);
  EXPECT_EQ(Count("select count(*) from msgs where code=25 and name='ПАНИКА'"), 1);
}

TEST_F(EditorForms, MessageGroupsThroughTheItemsDialog) {
  QStringList texts;
  for (int c = 0; c < 256; ++c) texts << QString::number(c);
  TfMsgGroup f(*dm, texts, dialogs);
  f.RunItems = [](const QString& caption, TMsgGroupItems& items) {
    TfMsgGrItems d(caption, items);
    EXPECT_EQ(d.eName->text(), "Группа событий 1");
    d.lbAll->setCurrentRow(25);
    d.bSelect->click();
    d.bSelect->click();
    EXPECT_EQ(d.lbAll->currentRow(), 27);
    EXPECT_EQ(d.lbSelected->count(), 2);
    d.eName->setText("Тревоги");
    d.bOK->click();
    return d.result() == QDialog::Accepted;
  };
  f.bAdd->click();
  EXPECT_EQ(Count("select count(*) from msggroup where id=1 and name='Тревоги'"), 1);
  EXPECT_EQ(Count("select count(*) from msggroupitems where groupid=1"), 2);
  f.RunItems = [](const QString&, TMsgGroupItems& items) {
    TfMsgGrItems d("x", items);
    d.bClear->click();
    d.bCancel->click();
    return d.result() == QDialog::Accepted;
  };
  f.grid->setCurrentCell(0, 0);
  f.bEdit->click();  // cancelled: nothing changes
  EXPECT_EQ(Count("select count(*) from msggroupitems where groupid=1"), 2);
  f.bDelete->click();
  EXPECT_EQ(Count("select count(*) from msggroupitems"), 0);
  EXPECT_EQ(f.grid->rowCount(), 0);
}

TEST_F(EditorForms, AddressBookAndGroupPicker) {
  TfAddrBook f(*dm, dialogs);
  f.bAddAddr->click();
  f.gAddr->item(0, 0)->setText("Петров");
  EXPECT_EQ(Count("select count(*) from addrdict"), 0);  // the SMS address is still missing
  f.gAddr->item(0, 1)->setText("9161111111");
  EXPECT_EQ(Count("select count(*) from addrdict where name='Петров'"), 1);
  f.gAddr->item(0, 1)->setText("");  // a required field emptied: refused, the row stays
  EXPECT_EQ(errors, QStringList({TAddressBook::RequiredText()}));
  EXPECT_EQ(Count("select count(*) from addrdict where smsaddr='9161111111'"), 1);
  f.bAddGroup->click();
  f.gGroups->setCurrentCell(0, 0);
  f.bAddMember->click();
  EXPECT_EQ(f.gMembers->rowCount(), 1);

  TAddressBook book(*dm);
  TfSelAddr pick(book, TfSelAddr::Kind::Group);
  EXPECT_EQ(pick.windowTitle(), "Выбор группы адресатов");
  QString name;
  QStringList addresses{"old"};
  ASSERT_TRUE(pick.Result(nullptr, &name, &addresses));
  EXPECT_EQ(name, "Новая группа");
  EXPECT_EQ(addresses, QStringList({"9161111111"}));
  TfSelAddr one(book, TfSelAddr::Kind::Addressee);
  QString sms;
  ASSERT_TRUE(one.Result(&sms, &name, nullptr));
  EXPECT_EQ(sms, "9161111111");
  EXPECT_EQ(name, "Петров");
}

TEST_F(EditorForms, RetransmitterSpaceTogglesAndKeypadSets) {
  TfmEditRetransmitters f(*dm, dialogs);
  f.show();
  f.grid->setCurrentCell(7, 0);
  key(f.grid, Qt::Key_Space);
  EXPECT_EQ(Count("select isenable from retransmitters where retransno=7"), 0);
  EXPECT_EQ(f.lblState->text(), "Запрещён");
  EXPECT_EQ(f.grid->item(7, 1)->text(), "запрещён");
  key(f.grid, Qt::Key_Space);
  EXPECT_EQ(Count("select isenable from retransmitters where retransno=7"), 1);
  key(f.grid, Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(Count("select isenable from retransmitters where retransno=7"), 0);
  f.bEnable->click();
  EXPECT_EQ(f.lblState->text(), "Разрешён");
  EXPECT_TRUE(errors.isEmpty());
}

}  // namespace

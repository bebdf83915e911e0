// The editors plugged into a real main window: a double click edits the card through the card
// window and the board shows the saved name; "Добавить карточку" adds a card; deleting a card
// from the popup takes its rows along.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "core/board/forms/MainForm.h"
#include "core/processor/EventProcessor.h"
#include "core/session/UserState.h"
#include "data/cardedit/forms/EditCardForm.h"
#include "data/editors/forms/EditorUnit.h"
#include "tests/data/DataFixture.h"
#include "tests/support/WidgetsTestApp.h"

namespace {

class EditorUnitTest : public DataFixture {
 protected:
  static void SetUpTestSuite() { testsupport::EnsureWidgetsApp(); }
  void SetUp() override {
    DataFixture::SetUp();
    Connect();
    Exec("set generator GEN_KEY to 1000");
    Exec("insert into objects (id, code, name, status) values (1, 5000, 'Склад', 3)");
    TCard c;
    c.Id = 1;
    c.Code = 5000;
    c.Name = "Склад";
    c.Status = 3;
    Cards = {c};
    CardsChanged();
    VPages.clear();
  }
  void TearDown() override {
    Cards.clear();
    CardsChanged();
    UserState() = TUserState{};
    DataFixture::TearDown();
  }
  // Acts on the card window once it is shown modally.
  static void WhenCardWindowShown(std::function<void(TFEditCard*)> act) {
    QTimer::singleShot(0, [act] {
      auto* w = qobject_cast<TFEditCard*>(QApplication::activeModalWidget());
      ASSERT_NE(w, nullptr);
      act(w);
    });
  }
};

TEST_F(EditorUnitTest, EditAddAndDeleteThroughTheBoard) {
  TEventProcessor proc(ctx);
  TMainForm form(proc, ctx);
  TEditorUnit unit(form, *dm, ctx, {});
  unit.Bind();
  form.show();
  form.BuildPages();
  form.CreateCardPanels(0);

  WhenCardWindowShown([](TFEditCard* w) {
    EXPECT_EQ(w->eCode->text(), "5000");
    w->eName->setText("Склад №2");
    w->BWrite->click();
  });
  form.EditCardHook(0, false);
  EXPECT_EQ(Cards[0].Name, "Склад №2");
  EXPECT_EQ(Count("select count(*) from objects where name='Склад №2'"), 1);

  WhenCardWindowShown([](TFEditCard* w) {
    w->eCode->setText("6000");
    w->eName->setText("Новый");
    w->BWrite->click();
  });
  unit.ItemAddCardClick();
  ASSERT_EQ(Cards.size(), 2u);
  EXPECT_EQ(Count("select status from objects where code=6000"), kStatusNotAccepted);

  Exec("insert into zones (id, object_id) values (1, 1)");
  EXPECT_TRUE(form.CardPorts().DeleteRecord(Cards[0]));
  EXPECT_EQ(Count("select count(*) from zones"), 0);
  EXPECT_EQ(Count("select count(*) from objects where id=1"), 0);
}

}  // namespace

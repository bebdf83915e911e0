// Catalogue editors on a real database: firms, display pages with their cards, message
// texts, message groups with their codes, the address book and the retransmitter filter.
#include "data/editors/AddressBook.h"
#include "data/editors/EventEditor.h"
#include "data/editors/FirmEditor.h"
#include "data/editors/MsgGroupEditor.h"
#include "data/editors/PageEditor.h"
#include "data/editors/RetransmitterFilter.h"
#include "tests/data/DataFixture.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

class EditorsTest : public DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    Connect();
    Exec("set generator GEN_KEY to 1000");
  }
};

TEST_F(EditorsTest, FirmInUseCannotBeDeleted) {
  TFirmEditor e(*dm);
  TFirmRow a{0, "Альфа", "Адрес", "123"}, b{0, "Бета", "", ""};
  ASSERT_EQ(e.Add(&a).Error, "");
  ASSERT_EQ(e.Add(&b).Error, "");
  EXPECT_GT(a.Id, 1000);
  Exec(QStringLiteral("insert into objects (id, code, firm_id) values (1, 1001, %1)").arg(a.Id));
  EXPECT_EQ(e.Delete(a.Id).Error, "Удаление невозможно. Сначала удалите фирму из карточек объектов");
  EXPECT_EQ(e.Delete(b.Id).Error, "");
  a.Name = "Альфа-2";
  EXPECT_EQ(e.Update(a).Error, "");
  std::vector<TFirmRow> rows;
  ASSERT_EQ(e.Load(&rows).Error, "");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Name, "Альфа-2");
}

TEST_F(EditorsTest, PageNumbers) {
  TCards cards;
  struct Case {
    std::vector<int> pages;
    int next;
  } cases[] = {{{}, 2}, {{1}, 2}, {{1, 2, 5}, 6}};
  for (const Case& c : cases) {
    TVPages pages;
    for (int id : c.pages) pages.push_back({id, "p", true});
    EXPECT_EQ(TPageEditor(*dm, pages, cards).NextPageNumber(), c.next);
  }
  TPageEditor e(*dm, {}, cards);
  TVPage p;
  ASSERT_EQ(e.Add("Север", &p).Error, "");
  EXPECT_EQ(p.Id, 2);
  EXPECT_EQ(e.NextPageNumber(), 3);
  ASSERT_EQ(e.ToggleActive(2).Error, "");
  EXPECT_EQ(Count("select isactive from vpages where id=2"), 0);
  ASSERT_EQ(e.ToggleActive(2).Error, "");
  EXPECT_EQ(Count("select isactive from vpages where id=2"), 1);
}

TEST_F(EditorsTest, DeletingAPageDeletesExactlyItsCards) {
  Exec("insert into vpages (id, caption, isactive) values (2, 'A', 1)");
  Exec("insert into vpages (id, caption, isactive) values (3, 'B', 1)");
  TCards cards;
  // Cards of page 3 sit between cards of page 2: position on the board does not matter.
  const int pageOf[] = {2, 3, 2, 3, 0};
  for (int i = 0; i < 5; ++i) {
    Exec(QStringLiteral("insert into objects (id, code, vpageid) values (%1, %2, %3)")
             .arg(i + 1)
             .arg(2000 + i)
             .arg(pageOf[i] ? QString::number(pageOf[i]) : QStringLiteral("null")));
    Exec(QStringLiteral("insert into zones (id, object_id) values (1, %1)").arg(i + 1));
    TCard c;
    c.Id = i + 1;
    c.Code = 2000 + i;
    c.VPageId = pageOf[i];
    c.PageIndex = i % 2;  // deliberately unrelated to the page id
    cards.push_back(c);
  }
  std::vector<int> removed;
  TVPages pages = ReadPages(*dm);
  TPageEditor e(*dm, pages, cards, [&](int index) { removed.push_back(cards[index].Code); });
  ASSERT_EQ(e.DeletePage(3).Error, "");
  EXPECT_EQ(removed, (std::vector<int>{2003, 2001}));
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(Count("select count(*) from objects where vpageid=3"), 0);
  EXPECT_EQ(Count("select count(*) from objects"), 3);
  EXPECT_EQ(Count("select count(*) from zones"), 3);
  EXPECT_EQ(Count("select count(*) from vpages"), 1);

  // A root card stops the deletion; the page stays.
  Exec("update objects set rootcode=2000 where id=5");
  EXPECT_EQ(e.DeletePage(2).Error, TPageEditor::RootCardText());
  EXPECT_EQ(Count("select count(*) from vpages where id=2"), 1);
  EXPECT_EQ(Count("select count(*) from objects where id=1"), 1);
}

TEST_F(EditorsTest, EventTextsAndActivity) {
  TEventEditor e(*dm);
  ASSERT_EQ(e.Load().Error, "");
  ASSERT_EQ(e.Rows.size(), 255u);  // transmitter codes 0..254
  EXPECT_EQ(e.Rows[25].Code, 25);
  e.Rows[25].Name = "ТРЕВОГА!";
  e.Rows[26].Active = false;
  EXPECT_EQ(e.ChangedRows(), 2);
  ASSERT_EQ(e.Save().Error, "");
  EXPECT_EQ(Count("select count(*) from msgs where code=25 and name='ТРЕВОГА!'"), 1);
  EXPECT_EQ(Count("select eventactive from msgs where code=26"), 0);
  EXPECT_EQ(Count("select eventactive from msgs where code=27"), 1);
}

TEST_F(EditorsTest, MessageGroupsKeepTheirCodesAndTakeThemAlong) {
  TMsgGroupEditor e(*dm);
  TMsgGroup g;
  ASSERT_EQ(e.Proposed(&g).Error, "");
  EXPECT_EQ(g.Id, 1);
  EXPECT_EQ(g.Name, "Группа событий 1");

  QStringList texts;
  for (int c = 0; c < 256; ++c) texts << QStringLiteral("t%1").arg(c);
  TMsgGroupItems items(texts, g);
  EXPECT_EQ(items.Select(5), 6);
  EXPECT_EQ(items.Select(5), 6);  // already there: nothing added, the selection still moves
  EXPECT_EQ(items.Select(255), 255);
  EXPECT_EQ(items.SelectedTexts(), QStringList({"t5", "t255"}));
  items.Remove(0);
  items.SetName("Тревоги");
  ASSERT_EQ(e.Add(items.Group()).Error, "");

  TMsgGroups groups;
  ASSERT_EQ(e.Load(&groups).Error, "");
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].Name, "Тревоги");
  EXPECT_EQ(groups[0].Items, std::vector<int32_t>({255}));

  TMsgGroup edited = groups[0];
  edited.Items = {1, 2, 3};
  ASSERT_EQ(e.Update(edited).Error, "");
  EXPECT_EQ(Count("select count(*) from msggroupitems where groupid=1"), 3);

  // Deleted with its codes: the next group of the same number starts empty.
  ASSERT_EQ(e.Delete(1).Error, "");
  EXPECT_EQ(Count("select count(*) from msggroupitems"), 0);
  ASSERT_EQ(e.Proposed(&g).Error, "");
  EXPECT_EQ(g.Id, 1);
  ASSERT_EQ(e.Add(g).Error, "");
  ASSERT_EQ(e.Load(&groups).Error, "");
  EXPECT_TRUE(groups[0].Items.empty());
}

TEST_F(EditorsTest, AddressBookGroupsAndMembers) {
  TAddressBook b(*dm);
  TAddressee empty{0, "Иванов", "", ""};
  EXPECT_EQ(b.AddAddressee(&empty).Error, TAddressBook::RequiredText());
  TAddressee x{0, "Петров", "9161111111", ""}, y{0, "Андреев", "9162222222", ""};
  ASSERT_EQ(b.AddAddressee(&x).Error, "");
  ASSERT_EQ(b.AddAddressee(&y).Error, "");
  TAddressGroup g{0, "Охрана"};
  ASSERT_EQ(b.AddGroup(&g).Error, "");
  ASSERT_EQ(b.AddMember(g.Id, x.Id).Error, "");
  ASSERT_EQ(b.AddMember(g.Id, y.Id).Error, "");
  EXPECT_FALSE(b.AddMember(g.Id, y.Id).Ok());  // once per group

  std::vector<TAddressee> rows;
  ASSERT_EQ(b.Addressees(&rows).Error, "");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Name, "Андреев");  // by name
  ASSERT_EQ(b.Members(g.Id, &rows).Error, "");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].SmsAddr, "9161111111");  // in the members' order

  ASSERT_EQ(b.DeleteAddressee(x.Id).Error, "");
  ASSERT_EQ(b.Members(g.Id, &rows).Error, "");
  EXPECT_EQ(rows.size(), 1u);
  ASSERT_EQ(b.DeleteGroup(g.Id).Error, "");
  EXPECT_EQ(Count("select count(*) from addrgrmembers"), 0);
}

TEST_F(EditorsTest, RetransmitterFilter) {
  TRetransmitterFilter f(*dm);
  std::vector<TRetransmitterRow> rows;
  ASSERT_EQ(f.Load(&rows).Error, "");
  ASSERT_EQ(rows.size(), 256u);
  EXPECT_TRUE(rows[7].Enabled);
  ASSERT_EQ(f.SetEnabled(7, false).Error, "");
  dm->SelForUpdTransaction.Commit();
  EXPECT_FALSE(dm->CheckRetransmitter(7));
  EXPECT_TRUE(dm->CheckRetransmitter(8));
  ASSERT_EQ(f.Load(&rows).Error, "");
  EXPECT_EQ(rows.size(), 256u);  // filled once
  EXPECT_FALSE(rows[7].Enabled);
  EXPECT_EQ(TRetransmitterFilter::StateText(false), "запрещён");
}

}  // namespace

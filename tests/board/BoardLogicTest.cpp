// Board logic without a window: pages, columns, captions, colours, sorting, the message
// list, the status bar texts.
#include <gtest/gtest.h>

#include "core/context/CoreContext.h"
#include "core/board/BoardLayout.h"
#include "core/board/CardColors.h"
#include "core/board/CardSort.h"
#include "core/board/MessageList.h"
#include "core/board/StatusBarTexts.h"
#include "core/records/EventTypes.h"
#include "core/settings/Settings.h"

namespace {
TCard MakeCard(int32_t code, const QString& name, int32_t page = 0) {
  TCard c;
  c.Code = code;
  c.ObjectNum = code;
  c.Name = name;
  c.VPageId = page;
  return c;
}
}  // namespace

TEST(BoardPages, OtherPageIsAddedLastAndCardsNumberedPerPage) {
  TCards cards = {MakeCard(1, "a", 10), MakeCard(2, "b", 0), MakeCard(3, "c", 20),
                  MakeCard(4, "d", 10), MakeCard(5, "e", 99), MakeCard(6, "f", -1)};
  const TVPages pages = {{10, "Центр", true}, {20, "Север", false}};
  const TBoardPages built = BuildPages(cards, pages, true);
  ASSERT_EQ(built.size(), 3u);
  EXPECT_EQ(built[2].Caption, "Прочие");
  EXPECT_EQ(built[2].Id, 0);
  EXPECT_TRUE(built[2].IsActive);
  EXPECT_FALSE(built[1].IsActive);
  // (page index, position) per card; an unknown page id lands on the last page.
  const std::vector<std::pair<int, int>> want = {{0, 0}, {2, 0}, {1, 0}, {0, 1}, {2, 1}, {2, 2}};
  for (size_t i = 0; i < cards.size(); ++i) {
    EXPECT_EQ(cards[i].PageIndex, want[i].first) << i;
    EXPECT_EQ(cards[i].PagePos, want[i].second) << i;
  }
  EXPECT_EQ(built[0].Counter, 2);
  EXPECT_EQ(built[2].Counter, 3);
}

TEST(BoardPages, NoOtherPageWhenEveryCardHasOne) {
  TCards cards = {MakeCard(1, "a", 10), MakeCard(2, "b", 77)};
  const TBoardPages built = BuildPages(cards, {{10, "Центр", true}}, true);
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(cards[1].PageIndex, 0);  // the last (only) page
  EXPECT_EQ(cards[1].PagePos, 1);
}

TEST(BoardPages, CardsOfDeletedPagesWithNoPagesLeftGetOtherPage) {
  TCards cards = {MakeCard(1, "a", 5)};
  const TBoardPages built = BuildPages(cards, {}, true);
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(built[0].Caption, "Прочие");
  EXPECT_EQ(cards[0].PageIndex, 0);
}

TEST(BoardPages, PanelViewOffLeavesCardPlacesAlone) {
  TCards cards = {MakeCard(1, "a", 0)};
  cards[0].PageIndex = 7;
  BuildPages(cards, {}, false);
  EXPECT_EQ(cards[0].PageIndex, 7);
}

TEST(BoardLayout, ColumnsNeverBelowOne) {
  struct Case { int client, card, want; };
  for (const Case& c : {Case{1000, 130, 7}, Case{130, 130, 1}, Case{129, 130, 1}, Case{0, 130, 1},
                        Case{-20, 130, 1}, Case{500, 0, 1}, Case{500, -5, 1}}) {
    EXPECT_EQ(ColumnCount(c.client, c.card), c.want) << c.client << " " << c.card;
  }
}

TEST(BoardLayout, PanelsFillRowsLeftToRight) {
  EXPECT_EQ(PanelPlace(0, 3, 130, 35), QPoint(0, 0));
  EXPECT_EQ(PanelPlace(2, 3, 130, 35), QPoint(260, 0));
  EXPECT_EQ(PanelPlace(3, 3, 130, 35), QPoint(0, 35));
  EXPECT_EQ(PanelPlace(7, 3, 130, 35), QPoint(130, 70));
  EXPECT_EQ(PanelPlace(4, 0, 130, 35), QPoint(0, 140));  // a zero column count acts as one
}

TEST(BoardLayout, CaptionWidthRule) {
  const QString longName = "Магазин Продукты на Ленина 15";
  struct Case { QString name; int width; QString want; };
  for (const Case& c : {Case{longName, 130, longName.left(14)}, Case{longName, 200, longName.left(15)},
                        Case{longName, 40, longName.left(5)}, Case{"Банк", 130, "Банк"},
                        Case{longName, 5, longName.left(1)}, Case{"", 130, ""}}) {
    EXPECT_EQ(CardCaption(c.name, c.width), c.want) << c.width;
  }
}

TEST(BoardLayout, BoldFontOnlyForLargePanels) {
  EXPECT_TRUE(CardFont(130, 35).Bold);
  EXPECT_EQ(CardFont(130, 35).PointSize, 10);
  EXPECT_FALSE(CardFont(50, 35).Bold);
  EXPECT_FALSE(CardFont(130, 25).Bold);
  EXPECT_EQ(CardFont(130, 25).PointSize, 8);
}

TEST(CardColors, StoredValuesAreBgrOrSystemColours) {
  EXPECT_EQ(ToQColor(255), QColor(255, 0, 0));
  EXPECT_EQ(ToQColor(65280), QColor(0, 255, 0));
  EXPECT_EQ(ToQColor(65535), QColor(255, 255, 0));
  EXPECT_EQ(ToQColor(16776960), QColor(0, 255, 255));
  EXPECT_EQ(ToQColor(-16777201), QColor(240, 240, 240));  // button face
}

TEST(CardColors, StateFlashAndBlink) {
  TSettings s;
  struct Case { int status; int faults; int flash; TColor want; };
  for (const Case& c : {Case{1, 0, 0, s.ColorDisabled}, Case{2, 0, 0, s.ColorInactive},
                        Case{3, 0, 0, s.ColorActive}, Case{4, 0, 0, s.ColorDanger},
                        Case{5, 0, 0, s.ColorSMSOnly}, Case{3, 0, 1, s.ColorDanger},
                        Case{2, 0, 1, s.ColorDanger}, Case{2, 1, 0, s.ColorInactive},
                        Case{2, 2, 0, s.ColorInactive}}) {
    TCard card;
    card.Status = c.status;
    card.Faults = c.faults;
    card.Flash = uint8_t(c.flash);
    for (int round = 0; round < 2; ++round) {  // no blinking: the same colour every time
      TColor got = 0;
      ASSERT_TRUE(NextCardColor(card, s, &got));
      EXPECT_EQ(got, c.want) << c.status << " " << c.faults << " " << c.flash;
    }
  }
}

TEST(CardColors, ArmedCardWithFaultAlternates) {
  TSettings s;
  TCard card;
  card.Status = kStatusArmed;
  card.Faults = kFaultBattery;
  card.Flash = 1;  // the blink wins over the flash
  std::vector<TColor> seen;
  for (int i = 0; i < 4; ++i) {
    TColor c = 0;
    ASSERT_TRUE(NextCardColor(card, s, &c));
    seen.push_back(c);
  }
  EXPECT_EQ(seen, (std::vector<TColor>{s.ColorDanger, s.ColorActive, s.ColorDanger, s.ColorActive}));
}

TEST(CardColors, UnknownStateKeepsColour) {
  TSettings s;
  TCard card;
  for (int st : {0, 6, -1}) {
    card.Status = st;
    TColor c = 12345;
    EXPECT_FALSE(NextCardColor(card, s, &c));
    EXPECT_EQ(c, 12345);
  }
}

TEST(CardSort, ByCodeNameAndNumber) {
  TCards cards = {MakeCard(30, "Вега"), MakeCard(10, "альфа"), MakeCard(20, "Бета")};
  cards[0].ObjectNum = 2;
  cards[1].ObjectNum = 3;
  cards[2].ObjectNum = 1;
  auto codes = [&] {
    std::vector<int> v;
    for (const TCard& c : cards) v.push_back(c.Code);
    return v;
  };
  SortCardsBy(cards, TCardSortKey::Code);
  EXPECT_EQ(codes(), (std::vector<int>{10, 20, 30}));
  SortCardsBy(cards, TCardSortKey::ObjectNum);
  EXPECT_EQ(codes(), (std::vector<int>{20, 30, 10}));
  SortCardsBy(cards, TCardSortKey::Name);
  EXPECT_EQ(codes(), (std::vector<int>{10, 20, 30}));
}

TEST(CardSort, EqualKeysFollowTheSelectionSort) {
  // Selection sort with swaps: [5a, 5b, 1] -> 1 swaps with 5a -> [1, 5b, 5a].
  TCards cards = {MakeCard(5, "a"), MakeCard(5, "b"), MakeCard(1, "c")};
  SortCardsBy(cards, TCardSortKey::Code);
  EXPECT_EQ(cards[0].Name, "c");
  EXPECT_EQ(cards[1].Name, "b");
  EXPECT_EQ(cards[2].Name, "a");
}

TEST(MessageList, ShownCodesOnlyAndTrimmedAt501) {
  TCoreContext ctx;
  ctx.EventTypes.Find(97)->MsgType = kMsgTypeAlarm;
  ctx.EventTypes.Find(97)->Name = "Тревога шлейф 1";
  TMessageList list = MakeMainMessageList(ctx);
  TDeviceMsg m;
  m.ObjCode = 5;
  for (int code : {0, 88}) {
    m.MsgCode = code;
    EXPECT_FALSE(list.Add(m));
  }
  EXPECT_TRUE(list.Lines().empty());

  m.MsgCode = 97;
  int dropped = -1;
  size_t most = 0;
  for (int i = 1; i <= 500; ++i) {
    m.SeqNo = i;
    ASSERT_TRUE(list.Add(m, &dropped));
    EXPECT_EQ(dropped, 0);
    most = std::max(most, list.Lines().size());
  }
  EXPECT_EQ(list.Lines().size(), 500u);
  m.SeqNo = 501;
  list.Add(m, &dropped);
  EXPECT_EQ(dropped, 51);
  EXPECT_EQ(list.Lines().size(), 450u);
  EXPECT_LE(most, 500u);
  EXPECT_TRUE(list.Lines().back().Text.startsWith("№ 0501"));
  EXPECT_TRUE(list.Lines().front().Text.startsWith("№ 0052"));
  EXPECT_EQ(list.Lines().back().Color, QColor(255, 0, 0));
  EXPECT_TRUE(list.Lines().back().Text.contains("Тревога шлейф 1"));
}

namespace {
struct FakeSources : TStatusSources {
  QString recvPort, gsmPort, gsmCall, panels, dir;
  bool seen = false, virtaOpen = false, gsmOpen = false, gsmAnswers = false, usb = false;
  TDateTime recvTime = 0, virtaTime = 0, panelsTime = 0;
  int grace = 3, usbOpen = 0;
  QString ReceiverPort() const override { return recvPort; }
  bool RecvSeen() const override { return seen; }
  TDateTime LastRecvTime() const override { return recvTime; }
  bool VirtaOpen() const override { return virtaOpen; }
  TDateTime LastVirtaTime() const override { return virtaTime; }
  bool GsmPortOpen() const override { return gsmOpen; }
  QString GsmPortName() const override { return gsmPort; }
  bool GsmAnswers() const override { return gsmAnswers; }
  QString GsmCallStatus() const override { return gsmCall; }
  int DecreaseGsmGrace() override { return --grace; }
  QString PanelsPort() const override { return panels; }
  TDateTime PanelsLastMsgTime() const override { return panelsTime; }
  bool UsbWindowExists() const override { return usb; }
  int UsbOpenCount() const override { return usbOpen; }
  QString DirCallPort() const override { return dir; }
};
}  // namespace

TEST(StatusBar, NothingSetUp) {
  FakeSources src;
  const TStatusTexts t = StatusBarTexts(src, -1, 2);
  EXPECT_EQ(*t[1], "Приемник не задан");
  EXPECT_EQ(*t[2], "СиртанС: не задано");
  EXPECT_EQ(*t[3], "Не задан порт GSM-модема");
  EXPECT_EQ(*t[4], "ZigBee не открыт");
  EXPECT_FALSE(t[5].has_value());
  EXPECT_EQ(*t[6], "Порт ПД не открыт");
}

TEST(StatusBar, EveryPathWorking) {
  FakeSources src;
  src.recvPort = "/dev/ttyS0";
  src.seen = true;
  src.recvTime = dt::encodeTime(9, 5, 7);
  src.virtaOpen = true;
  src.virtaTime = dt::encodeDate(2026, 1, 2) + dt::encodeTime(10, 0, 1);
  src.gsmOpen = src.gsmAnswers = true;
  src.gsmPort = "/dev/ttyUSB0";
  src.panels = "/dev/ttyS1";
  src.panelsTime = dt::encodeTime(23, 59, 59);
  src.usb = true;
  src.usbOpen = 1;
  src.dir = "/dev/ttyS2";
  TStatusTexts t = StatusBarTexts(src, 3, 2);
  EXPECT_EQ(*t[1], "Приемник: /dev/ttyS0 :: 9:05:07");
  EXPECT_EQ(*t[2], "СиртанС: 10:00:01");
  EXPECT_EQ(*t[3], "Подключено к GSM-модему через /dev/ttyUSB0");
  EXPECT_EQ(*t[4], "ZigBee: /dev/ttyS1 :: 23:59:59");
  EXPECT_EQ(*t[5], "USB-приемников: 1 из 2");
  EXPECT_EQ(*t[6], "Порт ПД: /dev/ttyS2");

  src.gsmCall = "Вызов с 89001234567";
  src.seen = false;
  src.virtaTime = 0;
  t = StatusBarTexts(src, 3, 2);
  EXPECT_EQ(*t[1], "Приемник: /dev/ttyS0");
  EXPECT_EQ(*t[2], "СиртанС: ");
  EXPECT_EQ(*t[3], "Вызов с 89001234567");

  src.virtaOpen = false;
  EXPECT_EQ(*StatusBarTexts(src, 3, 2)[2], "СиртанС: нет связи");
}

TEST(StatusBar, GsmSilenceReportedOnceGraceRunsOut) {
  FakeSources src;
  src.gsmOpen = true;
  src.grace = 2;
  EXPECT_FALSE(StatusBarTexts(src, 0, 0)[3].has_value());  // 1 left: keep the old text
  EXPECT_EQ(*StatusBarTexts(src, 0, 0)[3], "Нет связи с GSM-модемом");
}

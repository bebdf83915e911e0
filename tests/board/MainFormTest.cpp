// The main window offscreen: card panels in every state, display pages, the message list
// fed by the event processor, the card popup and sorting. Pictures of the board are saved
// into the build folder for review.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QMenu>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>

#include "core/context/CoreContext.h"
#include "core/board/CardColors.h"
#include "core/board/forms/CardBoard.h"
#include "core/board/forms/CardPanel.h"
#include "core/board/forms/MainForm.h"
#include "core/processor/EventProcessor.h"
#include "core/processor/MemoryPorts.h"
#include "core/records/Classify.h"
#include "core/records/EventTypes.h"
#include "core/session/UserState.h"
#include "core/settings/Settings.h"
#include "platform/clock/Clock.h"
#include "tests/support/TestCoreState.h"

namespace {
// Creates the single QApplication every widget test needs before any test runs and deletes it
// after the last one. argc and argv are static because QApplication requires them to stay valid
// for as long as the application object lives.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "board_form_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

 private:
  QApplication* app_ = nullptr;
};
// Registered during static initialisation, so the environment exists before main runs the tests;
// gtest takes ownership of the pointer.
[[maybe_unused]] auto* const kQtEnv = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Picture files go next to the build: with SIRTAN_BIN_DIR set to "/b/bin" the result is
// "/b/picture.png", the parent of that folder; without it they go to the current working
// directory.
QString PicturePath(const QString& name) {
  const QByteArray bin = qgetenv("SIRTAN_BIN_DIR");
  const QString dir = bin.isEmpty() ? QDir::currentPath() : QDir(QString::fromLocal8Bit(bin) + "/..").absolutePath();
  return dir + "/" + name;
}

// Stands in for message boxes and records each one with a prefix, "W:" for a warning, "E:" for an
// error and "Q:" for a question, so a test can check the last entry. ConfirmWarning always answers
// yes, so confirmed commands go ahead without a user.
struct RecordingDialogs : TBoardDialogs {
  QStringList shown;
  void Warning(const QString& t) override { shown << "W:" + t; }
  void Error(const QString& t) override { shown << "E:" + t; }
  bool ConfirmWarning(const QString& t) override {
    shown << "Q:" + t;
    return true;
  }
};

// Id and Code are the same, and ObjectNum runs the other way from Code, so a sort by object number
// reverses code order: code 10 gets 90 and code 30 gets 70.
TCard MakeCard(int32_t code, const QString& name, int status, int page = 0) {
  TCard c;
  c.Id = code;
  c.Code = code;
  c.ObjectNum = 100 - code;
  c.Name = name;
  c.Status = status;
  c.VPageId = page;
  return c;
}

// Member order matters. The clock is set first, the processor is built on ctx from the
// TTestCoreState base, and the form is built on both, so the members must stay declared in this
// order.
class MainFormTest : public ::testing::Test, public TTestCoreState {
 protected:
  // Every global the form reads is reset so tests do not see each other's data. The processor's
  // board port is pointed at the form, so events the processor accepts repaint panels and reach
  // the message list.
  void SetUp() override {
    Settings() = TSettings{};
    EventTypes.Reset();
    SetInternalEventTexts(EventTypes);
    // Operator id 4 is the value later expected as OperId in the object log.
    UserState() = TUserState{kUserOperator, 4};
    VPages.clear();
    Cards.clear();
    proc.Reset(clock.Now());
    TProcessorPorts ports;
    ports.Board = &form;
    proc.SetPorts(ports);
    form.SetDialogs(&dialogs);
    form.show();
  }
  // Restores the default globals after closing the form, so a later test starts from a clean
  // state.
  void TearDown() override {
    form.close();
    Cards.clear();
    VPages.clear();
    UserState() = TUserState{};
    Settings() = TSettings{};
  }
  TCardPanel* Panel(int i) { return form.PanelOf(i); }
  // Pages must exist before panels are created, because each panel is placed on its card's page.
  // processEvents lets the widgets settle before the test measures them.
  void Build() {
    form.BuildPages();
    form.CreateCardPanels(0);
    QApplication::processEvents();
  }

  ScopedManualClock clock{dt::encodeDate(2026, 3, 2) + dt::encodeTime(12, 0, 0)};
  TEventProcessor proc{ctx};
  TMainForm form{proc, ctx};
  RecordingDialogs dialogs;
};
}  // namespace

TEST_F(MainFormTest, CardsInEveryStateLaidOutInRows) {
  Cards = {MakeCard(1, "Не принят на ПЦН", 1), MakeCard(2, "Снят с охраны", 2),
           MakeCard(3, "На охране", 3),        MakeCard(4, "Тревога", 4),
           MakeCard(5, "Только SMS", 5),       MakeCard(6, "Охрана, батарея", 3),
           MakeCard(7, "Охрана, сеть", 3),     MakeCard(8, "Снят, батарея", 2),
           MakeCard(9, "Охрана, вспышка", 3)};
  // Indices 5 to 7 check how faults change a card's colour. An armed card with a battery fault
  // starts in the danger colour. An armed card with a mains fault at the other blink phase starts
  // in the active colour. A disarmed card with a fault keeps the inactive colour.
  Cards[5].Faults = kFaultBattery;
  Cards[6].Faults = kFaultMains;
  Cards[6].BlinkPhase = 4;  // the other blink phase: painted in its own colour
  Cards[7].Faults = kFaultBattery;
  // A flash with time left paints the card in the danger colour even though the card is armed.
  Cards[8].Flash = 1;
  Cards[8].FlashLeft = 60000;
  form.resize(700, 420);
  QApplication::processEvents();
  Build();

  const TSettings& s = Settings();
  // Expected colours by card index: statuses 1 to 5 map to the disabled, inactive, active, danger
  // and SMS-only colours, and the last four follow the fault and flash cases above.
  const TColor want[] = {s.ColorDisabled, s.ColorInactive, s.ColorActive, s.ColorDanger, s.ColorSMSOnly,
                         s.ColorDanger,   s.ColorActive,   s.ColorInactive, s.ColorDanger};
  const int columns = form.CardColumns();
  // With 130-pixel panels in a 700-pixel window the board must fit at least four columns, or the
  // placement checks below would test a degenerate layout.
  ASSERT_GE(columns, 4);
  for (int i = 0; i < int(Cards.size()); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(Panel(i), nullptr);
    EXPECT_EQ(Panel(i)->Color(), ToQColor(want[i]));
    // PanelPlace turns an index into a row and a column for the given column count and panel size,
    // so each card fills the rows left to right.
    EXPECT_EQ(Panel(i)->Pos(), PanelPlace(i, columns, 130, 35));
    EXPECT_EQ(Panel(i)->Size(), QSize(130, 35));
    EXPECT_EQ(Panel(i)->ToolTip(), Cards[i].Name);
    // The caption is cut to the first 14 characters of the name, while the tooltip keeps the whole
    // name.
    EXPECT_EQ(Panel(i)->Caption(), Cards[i].Name.left(14));
    EXPECT_TRUE(Panel(i)->Font().bold());
  }
  form.UpdateStatusBar();
  ASSERT_TRUE(form.grab().save(PicturePath("board_states.png")));

  // The next repaint of a faulty armed card shows the other colour.
  form.PaintCard(5);
  EXPECT_EQ(Panel(5)->Color(), ToQColor(s.ColorActive));
  form.PaintCard(6);
  EXPECT_EQ(Panel(6)->Color(), ToQColor(s.ColorDanger));
  ASSERT_TRUE(form.grab().save(PicturePath("board_states_blink.png")));
}

TEST_F(MainFormTest, PagesWithOtherLastAndInactiveHighlighted) {
  // With the panel view on, the cards are spread over tabs, one per display page.
  Settings().PanelView = true;
  // The two pages give two tabs. Cards whose page is 0, or a page that is not in the list (33
  // here), go to a third tab for other cards, which always comes last.
  VPages = {{10, "Центр", true}, {20, "Север", false}};
  Cards = {MakeCard(1, "Банк", 3, 10), MakeCard(2, "Склад", 2, 0), MakeCard(3, "Школа", 4, 20),
           MakeCard(4, "Почта", 3, 10), MakeCard(5, "Аптека", 1, 33)};
  Build();
  ASSERT_EQ(form.CardPages->count(), 3);
  EXPECT_FALSE(form.CardPages->isHidden());
  EXPECT_EQ(form.CardPages->tabText(0), "Центр");
  EXPECT_EQ(form.CardPages->tabText(2), "Прочие");
  // The page whose flag is false is marked through its tab data as "highlighted"; the other tabs
  // carry no data.
  EXPECT_EQ(form.CardPages->tabBar()->tabData(1).toString(), "highlighted");
  EXPECT_FALSE(form.CardPages->tabBar()->tabData(0).isValid());
  auto* centre = static_cast<QScrollArea*>(form.CardPages->widget(0))->widget();
  EXPECT_EQ(static_cast<QWidget*>(Panel(0)->Board()), centre);
  EXPECT_EQ(static_cast<QWidget*>(Panel(3)->Board()), centre);
  // Positions count within the card's own page: card 3 is the second card on page 10, so it sits
  // in the second column at x = 130.
  EXPECT_EQ(Panel(3)->Pos(), QPoint(130, 0));
  auto* other = static_cast<QScrollArea*>(form.CardPages->widget(2))->widget();
  EXPECT_EQ(static_cast<QWidget*>(Panel(1)->Board()), other);
  EXPECT_EQ(static_cast<QWidget*>(Panel(4)->Board()), other);
  // The card with the unknown page 33 follows the card with page 0 on the tab for other cards, so
  // it is second there.
  EXPECT_EQ(Panel(4)->Pos(), QPoint(130, 0));
  ASSERT_TRUE(form.grab().save(PicturePath("board_pages.png")));
}

TEST_F(MainFormTest, NarrowOrHiddenBoardStillPlacesCards) {
  Cards = {MakeCard(1, "a", 3), MakeCard(2, "b", 3), MakeCard(3, "c", 3)};
  // The board is hidden and given zero size both before and after BuildPages, so it is still
  // hidden and zero-sized when the panels are placed.
  form.CardPanel->hide();
  form.CardPanel->resize(0, 0);
  form.BuildPages();
  form.CardPanel->hide();
  form.CardPanel->resize(0, 0);
  form.CreateCardPanels(0);
  // With no usable width the layout falls back to one column, so the third card is at y = 2 × 35 =
  // 70.
  EXPECT_EQ(Panel(2)->Pos(), QPoint(0, 70));  // one column

  Settings().CardWidth = 0;  // a broken setting must not divide by zero either
  form.SortCards(TCardSortKey::Code);
  EXPECT_NE(Panel(0), nullptr);
}

TEST_F(MainFormTest, ProcessorEventsReachTheListAndTheCards) {
  // Types 97 and 20 are given the alarm and disarming message types so the processor changes the
  // card's status and picks a line colour for each.
  EventTypes.Find(97)->MsgType = kMsgTypeAlarm;
  EventTypes.Find(97)->Name = "Тревога шлейф 1";
  EventTypes.Find(20)->MsgType = kMsgTypeDisarming;
  EventTypes.Find(20)->Name = "Снятие с охраны";
  Settings().ResetDanger = false;
  Cards = {MakeCard(7, "Аптека", 3)};
  Build();

  TDeviceMsg m;
  m.MsgDate = clock.Now();
  m.ObjCode = 7;
  m.MsgCode = 97;
  m.Direct = 1;
  // An alarm for code 7 sets the card to alarm, paints its panel in the danger colour and adds one
  // line to the list, with its text in red.
  proc.AcceptEvent(m);
  EXPECT_EQ(Cards[0].Status, kStatusAlarm);
  EXPECT_EQ(Panel(0)->Color(), ToQColor(Settings().ColorDanger));
  ASSERT_EQ(form.MsgMemo->document()->blockCount(), 1);
  const QTextBlock first = form.MsgMemo->document()->firstBlock();
  EXPECT_TRUE(first.text().contains("Тревога шлейф 1"));
  EXPECT_EQ(first.begin().fragment().charFormat().foreground().color(), QColor(255, 0, 0));

  clock.AdvanceSeconds(5);
  m.MsgDate = clock.Now();
  // The same object now disarms; the new last line is green.
  m.MsgCode = 20;
  proc.AcceptEvent(m);
  EXPECT_EQ(Cards[0].Status, kStatusDisarmed);
  EXPECT_EQ(form.MsgMemo->document()->lastBlock().begin().fragment().charFormat().foreground().color(),
            QColor(0, 128, 0));

  m.MsgCode = 0;  // autotest: processed, never listed
  clock.AdvanceSeconds(100);
  proc.AcceptEvent(m);
  // The list still holds only two lines.
  EXPECT_EQ(form.MsgMemo->document()->blockCount(), 2);
  ASSERT_TRUE(form.grab().save(PicturePath("board_messages.png")));
}

TEST_F(MainFormTest, MessageListKeepsAtMost500Lines) {
  TDeviceMsg m;
  m.MsgCode = -7;
  // The 501st line goes past the 500-line limit and trims the list to 450 lines. The 51 oldest
  // lines go, so the first line left is number 52, shown with four digits as "№ 0052".
  for (int i = 1; i <= 501; ++i) {
    m.SeqNo = i;
    form.ShowInMemo(m);
    if (i == 500) {
      EXPECT_EQ(form.MsgMemo->document()->blockCount(), 500);
    }
  }
  EXPECT_EQ(form.MsgMemo->document()->blockCount(), 450);
  EXPECT_TRUE(form.MsgMemo->document()->firstBlock().text().startsWith("№ 0052"));
  EXPECT_TRUE(form.MsgMemo->document()->lastBlock().text().startsWith("№ 0501"));
  // The cursor ends at the end of the text so the newest line stays in view. characterCount counts
  // the final paragraph separator, hence the minus one.
  EXPECT_EQ(form.MsgMemo->textCursor().position(), form.MsgMemo->document()->characterCount() - 1);
}

TEST_F(MainFormTest, PopupFaultToggleRepaintsAtOnceAndFollowsCheckMark) {
  Cards = {MakeCard(7, "Аптека", 3)};
  Build();
  // PreparePopup binds the popup's actions to card 0 and sets their check marks from that card.
  form.PreparePopup(0);
  QAction* power = form.Action("IPowerLost");
  EXPECT_FALSE(power->isChecked());
  power->trigger();
  EXPECT_EQ(Cards[0].Faults, kFaultMains);
  EXPECT_TRUE(power->isChecked());
  ASSERT_FALSE(proc.MemoryPorts().CardStore.Statuses.empty());
  // The stored value packs the status with the faults times 256: status 3 with the mains fault as
  // 2 gives 3 + 512 = 515.
  EXPECT_EQ(proc.MemoryPorts().CardStore.Statuses.back().Stored, 3 + 256 * 2);
  EXPECT_EQ(Panel(0)->Color(), ToQColor(Settings().ColorDanger));  // blinking starts at once
  EXPECT_EQ(proc.MemoryPorts().ObjectLog.Written.back().MsgCode, 271);
  // The log entry carries the operator id 4 set in SetUp.
  EXPECT_EQ(proc.MemoryPorts().ObjectLog.Written.back().OperId, 4);

  // Undoing acceptance makes the card not accepted. Arming is then refused with an error dialog
  // until the card is accepted again, and accepting gives a disarmed card painted in the inactive
  // colour.
  form.Action("UndoProtection")->trigger();
  EXPECT_EQ(Cards[0].Status, kStatusNotAccepted);
  form.Action("IActive")->trigger();
  EXPECT_EQ(dialogs.shown.last(), "E:Необходимо предварительно принять на ПЦН");
  form.Action("DoProtection")->trigger();
  EXPECT_EQ(Cards[0].Status, kStatusDisarmed);
  EXPECT_EQ(Panel(0)->Color(), ToQColor(Settings().ColorInactive));
}

TEST_F(MainFormTest, SortCommandsRebuildTheBoard) {
  Cards = {MakeCard(30, "Вега", 3), MakeCard(10, "Альфа", 2), MakeCard(20, "Бета", 4)};
  Build();
  // Object numbers are 70, 90 and 80, so the ascending sort puts code 30 first.
  form.Action("iSortByObjNum")->trigger();  // ObjectNum = 100 - code
  EXPECT_EQ(Cards[0].Code, 30);
  // Showing the cards again sorts them back by code, which puts code 10 first.
  form.Action("ItemShowCards")->trigger();
  ASSERT_EQ(Cards[0].Code, 10);
  EXPECT_EQ(Panel(0)->Caption(), "Альфа");
  // Panels are rebuilt in the new order: tags follow the indices, the first panel is at the
  // origin, and no extra panels remain.
  EXPECT_EQ(Panel(0)->Tag(), 0);
  EXPECT_EQ(Panel(0)->Pos(), QPoint(0, 0));
  EXPECT_EQ(Panel(1)->Color(), ToQColor(Settings().ColorDanger));
  EXPECT_EQ(form.PanelCount(), 3);
}

TEST_F(MainFormTest, MouseOnTheBoardReachesThePanelUnderIt) {
  // Five cards in rows of three: the second row holds two, the rest of it is empty.
  Settings().CardWidth = 100;
  Settings().CardHeight = 30;
  Cards = {MakeCard(1, "Банк", 3), MakeCard(2, "Склад", 2), MakeCard(3, "Школа", 4), MakeCard(4, "Почта", 3),
           MakeCard(5, "Аптека", 1)};
  // The width is three 100-pixel columns plus the scroll bar and 4 pixels, which fits exactly
  // three columns; five cards then fill two 30-pixel rows, so the board is 300 × 60.
  form.CardPanel->setFixedWidth(3 * 100 + form.CardPanel->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
  QApplication::processEvents();
  Build();
  ASSERT_EQ(form.CardColumns(), 3);
  TCardBoard* board = Panel(0)->Board();
  EXPECT_EQ(board->size(), QSize(300, 60));

  // Edges are inclusive: (99, 29) is still card 0 and (100, 0) is card 1. (250, 45) is the empty
  // third cell of row two, and the last three points lie right of, below and left of the board.
  struct Case {
    QPoint at;
    int card;  // -1: no panel there
  } cases[] = {
      {{0, 0}, 0},    {{99, 29}, 0},  {{100, 0}, 1},  {{299, 29}, 2}, {{0, 30}, 3},
      {{150, 45}, 4}, {{250, 45}, -1}, {{310, 5}, -1}, {{5, 65}, -1},  {{-1, 5}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
    const TCardPanel* panel = board->PanelAt(c.at);
    EXPECT_EQ(panel ? panel->Tag() : -1, c.card);
    // The pending journal is cleared before each press. A press on a panel leaves that card's code
    // there, and a press on an empty place leaves 0.
    PendingJournal().Clear();
    QMouseEvent press(QEvent::MouseButtonPress, c.at, board->mapToGlobal(c.at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(board, &press);
    EXPECT_EQ(PendingJournal().Code, c.card < 0 ? 0 : Cards[size_t(c.card)].Code);
  }

  std::vector<int> edited;
  // The hook records the index of each card the form opens for editing. The editing action is
  // enabled because the double click is tested through it.
  form.EditCardHook = [&](int i, bool) { edited.push_back(i); };
  form.Action("EditCardPopup")->setEnabled(true);
  const QPoint fifth = Panel(4)->Geometry().center();
  QMouseEvent twice(QEvent::MouseButtonDblClick, fifth, board->mapToGlobal(fifth), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(board, &twice);
  EXPECT_EQ(edited, std::vector<int>{4});

  // The popup is prepared for the panel under the mouse; none over an empty place.
  const QPoint third = Panel(2)->Geometry().center();
  QContextMenuEvent menu(QContextMenuEvent::Mouse, third, board->mapToGlobal(third));
  QApplication::sendEvent(board, &menu);
  EXPECT_EQ(form.PopupCardIndex(), 2);
  form.CardPopup->hide();
  QContextMenuEvent empty(QContextMenuEvent::Mouse, QPoint(250, 45), board->mapToGlobal(QPoint(250, 45)));
  QApplication::sendEvent(board, &empty);
  // A context menu over an empty place prepares no popup, so the index is still 2 from the
  // previous menu.
  EXPECT_EQ(form.PopupCardIndex(), 2);
  form.CardPopup->hide();

  // A repaint changes only its panel; the hint is the whole name.
  Cards[1].Status = kStatusAlarm;
  form.PaintCard(1);
  EXPECT_EQ(Panel(1)->Color(), ToQColor(Settings().ColorDanger));
  EXPECT_EQ(Panel(0)->Color(), ToQColor(Settings().ColorActive));
  EXPECT_EQ(Panel(1)->ToolTip(), "Склад");
}

TEST_F(MainFormTest, ClickThenDoubleClickOpensOnlyTheEditor) {
  Cards = {MakeCard(7, "Аптека", 3)};
  Build();
  std::vector<int> edited;
  form.EditCardHook = [&](int i, bool) { edited.push_back(i); };
  form.Action("EditCardPopup")->setEnabled(true);
  // A single click queues a journal for code 7. The editor that follows cancels it, back to 0, and
  // the hook runs once for card 0.
  form.ItemShowJournalClick(0);
  EXPECT_EQ(PendingJournal().Code, 7);
  form.EditCardPopupClick(0);
  EXPECT_EQ(PendingJournal().Code, 0);
  EXPECT_EQ(edited, std::vector<int>{0});
}

TEST_F(MainFormTest, StatusBarShowsUnconfiguredPaths) {
  form.UpdateStatusBar();
  EXPECT_EQ(form.StatusPanels[1]->text(), "Приемник не задан");
  EXPECT_EQ(form.StatusPanels[2]->text(), "СиртанС: не задано");
  EXPECT_EQ(form.StatusPanels[6]->text(), "Порт ПД не открыт");
  // With nothing configured, the status panels start at fixed x positions.
  EXPECT_EQ(form.StatusPanels[2]->x(), 260);
  EXPECT_EQ(form.StatusPanels[3]->x(), 370);
  // The crew and map buttons stay hidden while no map or crews are set up.
  EXPECT_FALSE(form.Action("tbtnCrewCard")->isVisible());
  EXPECT_FALSE(form.Action("ShowMap")->isVisible());
}

TEST_F(MainFormTest, PopupMapItemsFollowTheMap) {
  Cards = {MakeCard(7, "Аптека", 3), MakeCard(8, "Машина", 3)};
  // Card 0 has a coordinate and card 1 is mobile with none, so the map items can be enabled or
  // disabled per card.
  Cards[0].PosX = "55.750000";
  Cards[1].Moved = 1;
  Build();
  const QStringList items = {"ShowObject", "EnterCoordinates", "DeleteCoordinates"};
  form.PreparePopup(0);  // no map
  for (const QString& name : items) EXPECT_FALSE(form.Action(name)->isVisible()) << name.toStdString();

  TMemoryMap& map = proc.MemoryPorts().Map;
  map.Enabled = true;
  form.PreparePopup(0);
  for (const QString& name : items) {
    EXPECT_TRUE(form.Action(name)->isVisible()) << name.toStdString();
    EXPECT_TRUE(form.Action(name)->isEnabled()) << name.toStdString();
  }
  EXPECT_FALSE(form.Action("ShowObject")->isChecked());
  // No coordinates: nothing to show; a mobile object's coordinates come from its reports.
  form.PreparePopup(1);
  EXPECT_FALSE(form.Action("ShowObject")->isEnabled());
  EXPECT_FALSE(form.Action("EnterCoordinates")->isEnabled());
  // While a track plays nothing else is shown.
  map.Tracking = true;
  form.PreparePopup(0);
  EXPECT_FALSE(form.Action("ShowObject")->isEnabled());
  // The map flags live in the processor's memory ports and are turned back off at the end.
  map.Enabled = false;
  map.Tracking = false;
}

TEST_F(MainFormTest, NewCardIsStoredNotAcceptedAndSortedIn) {
  Cards = {MakeCard(10, "Банк", 3), MakeCard(30, "Школа", 2)};
  Build();
  TCard fresh = MakeCard(20, "Новый объект", 3);
  fresh.Id = 555;
  // The new card goes in by code order, between codes 10 and 30, and is always stored as not
  // accepted, whatever status it had; its stored value 1 is that status with no faults.
  form.AddNewCard(fresh);
  ASSERT_EQ(Cards.size(), 3u);
  EXPECT_EQ(Cards[1].Code, 20);
  EXPECT_EQ(Cards[1].Status, kStatusNotAccepted);
  ASSERT_FALSE(proc.MemoryPorts().CardStore.Statuses.empty());
  EXPECT_EQ(proc.MemoryPorts().CardStore.Statuses.back().Id, 555);
  EXPECT_EQ(proc.MemoryPorts().CardStore.Statuses.back().Stored, 1);
  ASSERT_NE(Panel(1), nullptr);
  EXPECT_EQ(Panel(1)->Color(), ToQColor(Settings().ColorDisabled));
  // Panels are rebuilt, so the new card's panel is second, at x = 130, and the count includes it.
  EXPECT_EQ(Panel(1)->Pos(), QPoint(130, 0));
  EXPECT_EQ(form.PanelCount(), 3);
}

TEST_F(MainFormTest, TimerBlinksFaultyCardsAndEndsFlashOnThePanels) {
  // A supervision port that does nothing, so only the timer's painting is tested.
  struct NoAlarms : ISupervisionAlarms {
    void ShowPendingCards() override {}
    void SoundStep() override {}
    void QueueSystemAlarm(const QString&, TDateTime) override {}
  } alarms;
  Settings().MaxUpdate = 1000;
  Cards = {MakeCard(1, "Охрана, батарея", 3), MakeCard(2, "Вспышка", 2), MakeCard(3, "Снят, сеть", 2)};
  Cards[0].Faults = kFaultBattery;
  Cards[1].Flash = 1;
  Cards[1].FlashLeft = 60000;
  Cards[2].Faults = kFaultMains;
  Build();
  TSupervision sup(proc, ctx, TSupervisionPorts{&alarms, &form, nullptr});
  TSupervisionTimer* timer = form.AttachSupervision(sup);
  EXPECT_EQ(form.findChild<TSupervisionTimer*>("Timer1"), timer);

  const QColor active = ToQColor(Settings().ColorActive), danger = ToQColor(Settings().ColorDanger);
  const QColor inactive = ToQColor(Settings().ColorInactive);
  std::vector<QColor> seen;
  // The 119 ticks of 510 ms cover about 60.7 s. The flash must show at every one of them, and a
  // disarmed card with a fault must never blink. Each change of card 0's colour is recorded.
  for (int t = 0; t < 119; ++t) {
    clock.AdvanceMs(510);
    timer->Timer1Timer();
    if (seen.empty() || seen.back() != Panel(0)->Color()) seen.push_back(Panel(0)->Color());
    EXPECT_EQ(Panel(1)->Color(), danger);
    EXPECT_EQ(Panel(2)->Color(), inactive);  // a disarmed card with a fault does not blink
  }
  // More than 20 colour changes show that the blinking goes on for the whole run.
  EXPECT_GT(seen.size(), 20u);  // alternates the whole time
  for (size_t k = 1; k < seen.size(); ++k) EXPECT_NE(seen[k], seen[k - 1]);
  // The first colour seen is one of the two blink colours.
  EXPECT_TRUE(seen[0] == active || seen[0] == danger);
  // One more tick ends the 60-second flash, and the flashing card falls back to its disarmed
  // colour.
  timer->Timer1Timer();
  clock.AdvanceMs(510);
  EXPECT_EQ(Panel(1)->Color(), inactive);  // the flash is over after 60 s
}

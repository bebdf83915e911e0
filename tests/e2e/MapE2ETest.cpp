// The map in the running console, on the demo program folder (its map, its placed objects and
// the patrol car 1100): devsim's position reports move the car through the real receiver port;
// the menu items, the card popup's map commands, the alarm card's "Показать на карте", track
// playback and "В файл" act on the map window; closing ends the map. Pictures of what the
// operator sees are saved beside the test programs.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include "app/Console.h"
#include "app/ConsoleContext.h"
#include "app/MapWiring.h"
#include "core/alarms/AlarmCards.h"
#include "core/board/forms/MainForm.h"
#include "core/map/MapArea.h"
#include "data/fb/Fb.h"
#include "data/operators/forms/PasswordDialog.h"
#include "platform/clock/Clock.h"
#include "platform/paths/ProgramFolder.h"
#include "tests/e2e/E2EKit.h"
#include "views/map/forms/MapControl.h"
#include "views/map/forms/MapForm.h"
#include "views/map/forms/MapSubsystem.h"
#include "tests/support/ConsoleTestKit.h"

using namespace e2e;

namespace {

// The demo's calibration (tools/demo-seed): the texts the car's reports give.
const TMapArea kDemoArea{2, 3344580, 3, 2255400};
constexpr int kCar = 1100;
const QString kCarName = QStringLiteral("Автомобиль ГБР-1");

QString PicturePath(const char* name) { return QStringLiteral(SIRTAN_TEST_BIN_DIR "/../") + QLatin1String(name); }

class MapE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    home = dir.path();
    port = home + QStringLiteral("/receiver");
    Process seed(home);
    ASSERT_TRUE(seed.Start(Program(QStringLiteral("sirtan-demo-seed")), {"--home", home, "--port", port}));
    ASSERT_TRUE(seed.WaitExit(30000));
    ASSERT_EQ(seed.ExitCode(), 0) << seed.Stderr().toStdString();
  }
  // The receiver with a scenario; it waits until the console opens the port.
  std::unique_ptr<Process> StartReceiver(const QString& actions) {
    auto devsim = std::make_unique<Process>(home);
    EXPECT_TRUE(devsim->Start(Program(QStringLiteral("devsim")),
                              {"sirtan", "--do", actions, "--link", port, "--settle", "100"}));
    EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(port); }, 10000)) << devsim->Stdout().toStdString();
    return devsim;
  }
  // PosX and PosY of the card with that air code.
  std::pair<QString, QString> StoredPosition(int code) {
    fb::Database db;
    db.SetName(home + QStringLiteral("/sirtan.gdb"));
    db.SetCredentials(QStringLiteral("SYSDBA"), QStringLiteral("brookvane"));
    db.Open();
    std::pair<QString, QString> pos;
    {
      fb::Transaction tx(db, fb::TxMode::ReadCommitted);
      fb::Query q(tx, QStringLiteral("select PosX, PosY from Objects where Code = :Code"));
      q.SetInt(QStringLiteral("Code"), code);
      q.Open();
      if (!q.Eof()) pos = {q.Field(QStringLiteral("POSX")).AsString(), q.Field(QStringLiteral("POSY")).AsString()};
      q.Close();
      tx.Commit();
    }
    db.Close();
    return pos;
  }
  QTemporaryDir dir;
  QString home, port;
};

// The real program: the car's reports reach the card and the database only when sirtanpult has
// its map (without one the raw numbers are dropped).
TEST_F(MapE2E, PositionReportsOfTheCarAreStoredByTheConsole) {
  auto devsim = StartReceiver(QStringLiteral("event 1100 150 level=30; event 1102 200 level=30; wait 1; "
                                             "event 1100 190 level=30; event 1103 64 level=30; wait 1"));
  auto console = StartConsole(home);
  ASSERT_TRUE(console) << "the console did not start";
  ASSERT_TRUE(WaitFor([&] { return devsim->Stdout().contains("done"); }, 20000)) << devsim->Stdout().toStdString();
  ASSERT_TRUE(StopConsole(*console)) << console->Stderr().toStdString();
  devsim->Signal(SIGTERM);
  devsim->WaitExit(5000);
  // The second half of the last report carries bit 0 of its air code: 256 + 64.
  EXPECT_EQ(StoredPosition(kCar), std::make_pair(LattText(190, kDemoArea), LongText(320, kDemoArea)));
  EXPECT_EQ(LongText(320, kDemoArea), QStringLiteral("37.606000"));
}

// --- The console in this process, its windows offscreen ---



// The map window's questions answered by the test; the boxes recorded.
struct TAnswers : TMapDialogs {
  bool AskWarning(QWidget*, const QString& q) override {
    Asked << q;
    return Yes;
  }
  void ErrorBox(QWidget*, const QString& t) override { Boxes << t; }
  void InfoBox(QWidget*, const QString& t) override { Boxes << t; }
  bool Yes = true;
  QStringList Asked, Boxes;
};

void Click(QWidget* w, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

int CardIndex(const TCards& cards, int code) {
  for (size_t i = 0; i < cards.size(); ++i)
    if (cards[i].Code == code) return int(i);
  return -1;
}

TEST_F(MapE2E, EveryMapCommandWorksInTheRunningConsole) {
  int argc = 1;
  char arg0[] = "map_e2e_tests";
  char* argv[] = {arg0, nullptr};
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // Two reports two seconds apart: the car moves about 125 m east.
  auto devsim = StartReceiver(QStringLiteral("wait 1; event 1100 150 level=30; event 1102 200 level=30; wait 2; "
                                             "event 1100 152 level=30; event 1102 240 level=30; wait 1"));
  QStringList errors;
  // A fixed object given new coordinates, one whose coordinates are deleted.
  int keptCode = 0, deletedCode = 0;
  std::pair<QString, QString> entered;
  {
    TConsole console(home);
    console.Dialogs.Error = [&](const QString& t) { errors << t; };
    console.Dialogs.Information = console.Dialogs.Error;
    console.Dialogs.ShowError = [&](const QString& t, std::function<void()> closed) {
      errors << t;
      closed();
    };
    console.Dialogs.Confirm = [](const QString&) { return true; };
    console.Create();
    ASSERT_NE(console.Map(), nullptr);
    TMapWiring& wiring = *console.Map();
    ASSERT_TRUE(wiring.Available());
    TMapForm* form = wiring.Subsystem().Form();
    ASSERT_NE(form, nullptr);
    TAnswers answers;
    form->SetDialogs(&answers);
    TMapLogic& logic = wiring.Subsystem().Logic();
    TMainForm& main = *console.MainForm();
    QAction* showMap = main.Action(QStringLiteral("ShowMap"));
    EXPECT_TRUE(showMap->isVisible());
    main.show();
    ASSERT_TRUE(Pump([&] { return console.Started(); }, 20000)) << errors.join('\n').toStdString();
    TCards& cards = console.Context().Core.Cards;
    const int car = CardIndex(cards, kCar);
    ASSERT_GE(car, 0);

    // "Показать карту" (Ctrl+M) shows and hides the window with its check mark.
    showMap->trigger();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(showMap->isChecked());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Обзор"));
    showMap->trigger();
    EXPECT_FALSE(form->isVisible());

    // The car's reports: its card moves, the window comes up by itself.
    ASSERT_TRUE(Pump([&] { return cards[car].PosY == LongText(240, kDemoArea); }, 30000))
        << devsim->Stdout().toStdString() << errors.join('\n').toStdString();
    EXPECT_EQ(cards[car].PosX, LattText(152, kDemoArea));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(showMap->isChecked());
    EXPECT_GT(cards[car].Track[1].Time, 0);
    EXPECT_GT(cards[car].Track[0].Time, cards[car].Track[1].Time);
    ASSERT_TRUE(form->grab().save(PicturePath("map_console_overview.png")));

    // The card popup's commands act on the card the popup was opened on; nobody connected: nothing.
    QAction* showObject = main.Action(QStringLiteral("ShowObject"));
    main.PreparePopup(car);
    ASSERT_TRUE(showObject->isVisible());
    showObject->trigger();
    EXPECT_EQ(logic.MapMode(), kMapOverview);
    AnswerPassword(QStringLiteral("qxj"));
    main.Action(QStringLiteral("ItemChiefConnect"))->trigger();
    ASSERT_TRUE(console.Context().Core.User.Connected());

    main.PreparePopup(car);
    EXPECT_FALSE(showObject->isChecked());
    showObject->trigger();
    EXPECT_EQ(logic.MapMode(), kMapShowObject);
    EXPECT_EQ(logic.MapObject(), car);
    // The caption names the car, the time of its last report and its speed.
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Показ объекта ") + kCarName)) << form->windowTitle().toStdString();
    EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral(" Км/ч"))) << form->windowTitle().toStdString();
    ASSERT_TRUE(form->grab().save(PicturePath("map_console_car.png")));
    main.PreparePopup(car);
    EXPECT_TRUE(showObject->isChecked());

    // "В файл": the window's picture under "Архивы/Трассы", named after what it shows.
    ASSERT_TRUE(form->PhotoClick());
    const QStringList photos =
        QDir(home + QStringLiteral("/Архивы/Трассы")).entryList({QStringLiteral("*.jpg")}, QDir::Files);
    ASSERT_EQ(photos.size(), 1);
    EXPECT_TRUE(photos[0].startsWith(QStringLiteral("Показ ") + kCarName)) << photos[0].toStdString();

    // The whole track at once (tempo "Трасса") from the object log, then cleared.
    for (int i = 0; i < 10; ++i) form->TempDown->click();
    EXPECT_EQ(logic.Tempo(), 0);
    const QDateTime from = QDateTime::currentDateTime().addSecs(-120), to = from.addSecs(180);
    form->DateFrom->setDate(from.date());
    form->TimeFrom->setTime(from.time());
    form->DateTo->setDate(to.date());
    form->TimeTo->setTime(to.time());
    form->StartHistory->click();
    ASSERT_TRUE(Pump([&] { return logic.MapMode() == kMapTrack; }, 5000)) << answers.Boxes.join('\n').toStdString();
    EXPECT_EQ(logic.TrackPoints().size(), 2u);
    EXPECT_EQ(form->StartHistory->text(), QStringLiteral("Стоп"));
    ASSERT_TRUE(form->grab().save(PicturePath("map_console_track.png")));
    form->StartHistory->click();
    EXPECT_EQ(form->StartHistory->text(), QStringLiteral("Старт"));
    EXPECT_EQ(logic.MapMode(), kMapShowObject);
    EXPECT_TRUE(logic.TrackPoints().empty());
    // The car's own position was put back after the replay.
    EXPECT_EQ(cards[car].PosY, LongText(240, kDemoArea));

    // "Ввести координаты" on a placed object: asked first, "No" changes nothing; "Yes" and a
    // click in the map place it there.
    int fixed = -1;
    for (size_t i = 0; i < cards.size() && fixed < 0; ++i)
      if (int(i) != car && !cards[i].PosX.isEmpty()) fixed = int(i);
    ASSERT_GE(fixed, 0);
    const QString kept = cards[fixed].Name;
    keptCode = cards[fixed].Code;
    const QString oldX = cards[fixed].PosX;
    main.PreparePopup(fixed);
    answers.Yes = false;
    main.Action(QStringLiteral("EnterCoordinates"))->trigger();
    ASSERT_EQ(answers.Asked.size(), 1);
    EXPECT_EQ(answers.Asked[0], QStringLiteral("Изменить координаты \"%1\" ?").arg(kept));
    EXPECT_NE(logic.MapMode(), kMapEnterCoords);
    EXPECT_EQ(cards[fixed].PosX, oldX);
    answers.Yes = true;
    main.Action(QStringLiteral("EnterCoordinates"))->trigger();
    EXPECT_EQ(logic.MapMode(), kMapEnterCoords);
    EXPECT_TRUE(form->windowTitle().contains(QStringLiteral("Ввод координат объекта ") + kept));
    const QPoint at(40, 30);
    const TGeoText clicked = form->GWControl1->ScreenToGeo(at.x(), at.y());
    Click(form->GWControl1, at);
    EXPECT_EQ(cards[fixed].PosX, clicked.Lat);
    EXPECT_EQ(cards[fixed].PosY, clicked.Lon);
    entered = {clicked.Lat, clicked.Lon};
    EXPECT_EQ(logic.MapMode(), kMapOverview);

    // "Удалить координаты" on another placed object.
    int other = -1;
    for (size_t i = 0; i < cards.size() && other < 0; ++i)
      if (int(i) != car && int(i) != fixed && !cards[i].PosX.isEmpty()) other = int(i);
    ASSERT_GE(other, 0);
    const QString moved = cards[other].Name;
    deletedCode = cards[other].Code;
    main.PreparePopup(other);
    main.Action(QStringLiteral("DeleteCoordinates"))->trigger();
    EXPECT_EQ(answers.Asked.last(), QStringLiteral("Удалить координаты \"%1\" ?").arg(moved));
    EXPECT_TRUE(cards[other].PosX.isEmpty());

    // An alarm card of a placed object: "Показать на карте" acknowledges it and shows the object.
    TAlarmCards& alarms = *console.AlarmCards();
    alarms.QueueObjectCard(cards[fixed], QStringLiteral("Тревога"), 30, Now(), 0);
    int window = -1;
    ASSERT_TRUE(Pump([&] {
      for (int w = 0; w < TAlarmCards::kWindows; ++w)
        if (alarms.Window(w).Card.Id == cards[fixed].Id && alarms.Window(w).MapButtonVisible()) window = w;
      return window >= 0;
    }, 5000));
    showMap->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(alarms.Acknowledge(window, true), TAckResult::Done);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(logic.MapObject(), fixed);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Показ объекта ") + kept);

    // Closing ends a waiting coordinate entry and closes the map window; the object keeps its place.
    main.PreparePopup(fixed);
    main.Action(QStringLiteral("EnterCoordinates"))->trigger();
    EXPECT_TRUE(logic.Entering());
    console.CloseWithoutAsking();
    EXPECT_FALSE(logic.Entering());
    EXPECT_FALSE(form->isVisible());
  }
  devsim->Signal(SIGTERM);
  devsim->WaitExit(5000);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  // Stored: the car's last position, the entered and the deleted coordinates.
  EXPECT_EQ(StoredPosition(kCar), std::make_pair(LattText(152, kDemoArea), LongText(240, kDemoArea)));
  EXPECT_EQ(StoredPosition(keptCode), entered);
  EXPECT_EQ(StoredPosition(deletedCode), std::make_pair(QString(), QString()));
}

}  // namespace

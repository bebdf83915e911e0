// The card editor on a real database: every check of "Записать" and "Дополнительно...", the
// cached additional data written in one transaction, plans by extension, deleting a card.
#include <QImage>

#include "core/records/CommaText.h"
#include "data/cardedit/CardEditor.h"
#include "data/catalogues/Catalogues.h"
#include "tests/data/DataFixture.h"

// PrintTo sits in Qt's namespace, so gtest finds it by argument lookup and prints QString values
// as quoted text in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

class CardEditorTest : public DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    Connect();
    Exec("set generator GEN_KEY to 1000");  // keys of the cards made here stay below
    // Both pages are marked true.
    pages = {{1, "Первая", true}, {2, "Вторая", true}};
    // 5000 twice (start codes 0 and 7), a mobile object 4000 and a heat counter 6000.
    AddCard(1, 5000, 0);
    AddCard(2, 5000, 7);
    // Each flag is set both on the card in memory and on its row, so the editor's card list and
    // the database agree.
    AddCard(3, 4000, 0).Moved = 1;
    Exec("update objects set moved=1 where id=3");
    AddCard(4, 6000, 0).HeatCounter = 1;
    Exec("update objects set heatcounter=1 where id=4");
  }
  // Inserts a row with status 3 and a time-of-day timeout of 04:00 on the zero date, then adds the
  // matching card. The returned reference points into the cards vector and is valid only until the
  // next push_back, so callers use it at once.
  TCard& AddCard(int id, int code, int startCode) {
    Exec(QStringLiteral("insert into objects (id, code, startcode, name, status, timeout) values "
                        "(%1, %2, %3, 'Объект %2', 3, '30.12.1899 04:00')")
             .arg(id)
             .arg(code)
             .arg(startCode));
    TCard c;
    c.Id = id;
    c.Code = code;
    c.StartCode = startCode;
    cards.push_back(c);
    return cards.back();
  }
  // Throws for an unknown id so that a mistyped case fails loudly instead of editing the wrong
  // card.
  const TCard& Card(int id) {
    for (const TCard& c : cards)
      if (c.Id == id) return c;
    throw std::runtime_error("no card");
  }
  // The editor works on the fixture's cards and pages and is offered three remote names. A failed
  // Open is reported but the editor is still returned, so the case goes on and shows further
  // failures.
  std::unique_ptr<TCardEditor> Open(TEditMode mode, const TCard& c) {
    auto e = std::make_unique<TCardEditor>(*dm, cards, pages, QStringList{"Центр", "УСПД", "Север"});
    const TEditResult r = e->Open(mode, c);
    EXPECT_TRUE(r.Ok()) << r.Error.toStdString();
    return e;
  }
  std::unique_ptr<TCardEditor> OpenNew(int code, int startCode = 0) {
    TCard t;
    t.Code = code;
    t.StartCode = startCode;
    t.Name = "Новый";
    return Open(TEditMode::New, t);
  }
  QString Text(const QString& sql) {
    fb::Transaction tx(dm->InternalDatabase, fb::TxMode::ReadCommitted);
    fb::Query q(tx, sql);
    q.Open();
    return q.Eof() ? QStringLiteral("<none>") : q.Field(0).AsString();
  }

  TCards cards;
  TVPages pages;
};

TEST_F(CardEditorTest, DuplicateCodesAndTheEditedCardItself) {
  struct Case {
    const char* name;
    TEditMode mode;
    int cardId;  // edited card (0 = new)
    int code, startCode;
    bool refused;
  } cases[] = {
      {"new with an existing code and start code", TEditMode::New, 0, 5000, 0, true},
      {"new with the code under another start code", TEditMode::New, 0, 5000, 3, false},
      {"edited card saved unchanged", TEditMode::Edit, 1, 5000, 0, false},
      {"edited card moved onto another card", TEditMode::Edit, 1, 5000, 7, true},
      {"edited card moved to a free code", TEditMode::Edit, 1, 5008, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case with no card id opens a new card with the case's code; otherwise it edits the stored
    // card.
    auto e = c.cardId ? Open(c.mode, Card(c.cardId)) : OpenNew(c.code, c.startCode);
    e->Row.Code = c.code;
    e->Row.StartCode = c.startCode;
    // Both the additions button and Write refuse a card whose code and start code belong to
    // another card. The edited card itself is left out of that check.
    const TEditResult add = e->CheckAdditions();
    const TEditResult r = e->Write();
    if (c.refused) {
      EXPECT_EQ(add.Error, TCardEditor::DuplicateText());
      EXPECT_EQ(r.Error, TCardEditor::DuplicateText());
      EXPECT_FALSE(e->Saved());
    } else {
      EXPECT_TRUE(add.Ok()) << add.Error.toStdString();
      EXPECT_TRUE(r.Ok()) << r.Error.toStdString();
      EXPECT_TRUE(e->Saved());
    }
  }
  // Only the accepted runs wrote: the new card under start code 3 and card 1 at its new code.
  EXPECT_EQ(Count("select count(*) from objects where code=5000"), 2);
  EXPECT_EQ(Count("select count(*) from objects where code=5000 and startcode=3"), 1);
  EXPECT_EQ(Count("select count(*) from objects where code=5008 and id=1"), 1);
}

TEST_F(CardEditorTest, MobileAndHeatCounterMultiplesAndRanges) {
  struct Case {
    const char* name;
    int cardId;
    int code;
    bool moved, heat;
    const char* error;  // "" = accepted
  } cases[] = {
      {"mobile code not a multiple of 4", 0, 4002, true, false, "Код подвижного объекта не кратен 4"},
      {"heat counter code not a multiple of 4", 0, 4002, false, true, "Код объекта для счетчика тепла не кратен 4"},
      {"inside a mobile range", 0, 4001, false, false,
       "Объект 4001 попадает в номерной диапазон 4000 существующего мобильного объекта"},
      {"last code of a mobile range", 0, 4003, false, false,
       "Объект 4003 попадает в номерной диапазон 4000 существующего мобильного объекта"},
      {"after a mobile range", 0, 4004, false, false, ""},
      {"inside a heat counter range", 0, 6002, false, false,
       "Объект 6002 попадает в номерной диапазон 6000 существующего объекта теплового счетчика"},
      // With the map absent the box is not shown; the card is not refused by its own range.
      {"mobile card itself with the box clear", 3, 4000, false, false, ""},
      {"heat counter itself with the box clear", 4, 6000, false, false, ""},
      {"mobile card itself ticked", 3, 4000, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = c.cardId ? Open(TEditMode::Edit, Card(c.cardId)) : OpenNew(c.code);
    e->Row.Code = c.code;
    // The two flags stand for the editor's check boxes, read by Write.
    e->Controls.Moved = c.moved;
    e->Controls.HeatCounter = c.heat;
    // The mobile object 4000 takes codes 4000 to 4003, so 4001 and 4003 are refused and 4004 is
    // free; the heat counter 6000 covers 6002 in the same way.
    EXPECT_EQ(e->Write().Error, QString::fromUtf8(c.error));
  }
}

TEST_F(CardEditorTest, PhoneAndPartitionRules) {
  struct Case {
    const char* gsm;
    const char* partition;
    const char* error;
    const char* storedGsm;
    int storedPartition;
  } cases[] = {
      {"+79161234567", "", "", "9161234567", 0},
      {"89161234567", "8", "", "9161234567", 8},
      {"9161234567", "1", "", "9161234567", 1},  // above the 32-bit range
      {"", "", "", "", 0},
      {"916123456", "", "Неверный номер GSM-модема", nullptr, 0},
      {"+7916123456a", "", "Неверный номер GSM-модема", nullptr, 0},
      {"", "9", "Неверный номер раздела (должен быть от 1 до 8 или [пусто])", nullptr, 0},
      {"", "0", "Неверный номер раздела (должен быть от 1 до 8 или [пусто])", nullptr, 0},
      {"", "x", "Неверный номер раздела (должен быть от 1 до 8 или [пусто])", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gsm + std::string("/") + c.partition);
    // The row is reset each time, so "old" after a case shows that the refused write stored
    // nothing.
    Exec("update objects set gsmobjnum='old', partition=5 where id=1");
    auto e = Open(TEditMode::Edit, Card(1));
    // A leading +7 or 8 is dropped and ten digits remain. Nine digits, or any letter, is refused.
    // An empty partition is stored as 0, and only 1 to 8 are accepted.
    e->Controls.GsmNum = QString::fromUtf8(c.gsm);
    e->Controls.Partition = QString::fromUtf8(c.partition);
    const TEditResult r = e->Write();
    EXPECT_EQ(r.Error, QString::fromUtf8(c.error));
    if (c.storedGsm) {
      EXPECT_EQ(Text("select gsmobjnum from objects where id=1"), QString::fromUtf8(c.storedGsm));
      EXPECT_EQ(Count("select partition from objects where id=1"), c.storedPartition);
      EXPECT_EQ(e->Controls.GsmNum, QString::fromUtf8(c.storedGsm));
    } else {
      EXPECT_EQ(Text("select gsmobjnum from objects where id=1"), "old");  // nothing written
      // A refused partition is cleared in its field.
      if (QString::fromUtf8(c.partition) != "") {
        EXPECT_TRUE(e->Controls.Partition.isEmpty());
      }
    }
  }
  auto e = Open(TEditMode::Edit, Card(1));
  e->Controls.GsmNum.clear();
  e->Controls.DirectCall = "12345";
  EXPECT_EQ(e->Write().Error, "Неверный номер телефона прямого дозвона");
  // The direct-call number is shortened the same way: +7 is dropped and ten digits are stored.
  e->Controls.DirectCall = "+74951234567";
  EXPECT_EQ(e->Write().Error, "");
  EXPECT_EQ(Text("select dircallnmb from objects where id=1"), "4951234567");
}

TEST_F(CardEditorTest, AdditionsCodeRange) {
  for (int code : {1000, 32501, 500}) {
    auto e = OpenNew(code);
    // 1000 is refused like 32501 and 500, while 1001 and 32500 pass, so the accepted codes here
    // are 1001 to 32500.
    EXPECT_EQ(e->CheckAdditions().Error, "Введите корректный код объекта: 1000-32500") << code;
  }
  for (int code : {1001, 32500}) EXPECT_TRUE(OpenNew(code)->CheckAdditions().Ok()) << code;
  auto e = OpenNew(500);  // only the button checks the range
  EXPECT_EQ(e->Write().Error, "");
  EXPECT_EQ(Count("select count(*) from objects where code=500"), 1);
}

TEST_F(CardEditorTest, NewCardWithEveryFieldIsWrittenAndReadBack) {
  Exec("insert into firms (id, name) values (70, 'Фирма')");
  auto e = OpenNew(7000, 2);
  // A new card starts with a four-hour timeout, held as a fraction of a day.
  EXPECT_NEAR(e->Controls.Timeout, 4.0 / 24, 1e-9);
  e->Row.Name = "Склад";
  e->Row.Address = "ул. Лесная, 1";
  e->Row.FirmId = 70;
  e->Row.Smss = "89160000000";
  e->Controls.VPageId = 2;
  e->Controls.Omni = true;
  e->Controls.Partition = "3";
  // Of the three remote names given to the editor, "УСПД" is not offered.
  EXPECT_EQ(e->RemoteSelector(), QStringList({"Центр", "Север"}));
  EXPECT_TRUE(e->AddRemote("Центр").Ok());
  // Adding the same remote name twice is refused.
  EXPECT_EQ(e->AddRemote("Центр").Error, "Указанное имя ПЦН есть в таблице");
  // Additions must be loaded before zones, recipients and openings are edited; Openings then holds
  // the seven weekdays.
  ASSERT_TRUE(e->LoadAdditions().Ok());
  TZoneRow z = e->NewZone();
  z.Name = "Вход";
  e->Zones.push_back(z);
  ASSERT_TRUE(e->AddRecipient("9160000001", 0).Ok());
  e->Openings[0].Since = 9.0 / 24;
  e->Openings[0].Till = 18.0 / 24;
  // Write stores the card and every cached addition in one run. WorkingCopy then holds the saved
  // card with its new key.
  ASSERT_EQ(e->Write().Error, "");

  const TCard& w = e->WorkingCopy();
  EXPECT_EQ(w.Id, e->Row.Id);
  EXPECT_EQ(w.Code, 7000);
  EXPECT_EQ(w.StartCode, 2);
  EXPECT_EQ(w.Status, kStatusNotAccepted);
  EXPECT_EQ(w.VPageId, 2);
  EXPECT_EQ(w.Omni, 1);
  EXPECT_EQ(w.Partition, 3);
  EXPECT_EQ(w.RemoteRecs, "Центр");
  EXPECT_NEAR(w.TimeOut, 4.0 / 24, 1e-6);
  ASSERT_EQ(w.Zones.size(), 1u);
  EXPECT_EQ(w.Zones[0].Name, "Вход");
  EXPECT_TRUE(w.Zones[0].Active);
  ASSERT_EQ(w.RoleList.size(), 1u);
  EXPECT_EQ(w.RoleList[0].Phone, "9160000001");
  EXPECT_NEAR(w.Openings[0].Since, 9.0 / 24, 1e-6);
  // All seven weekday rows are written, even though only the first was given times.
  EXPECT_EQ(Count("select count(*) from openings where object_id=" + QString::number(w.Id)), 7);
  EXPECT_EQ(Text("select firm_id from objects where code=7000"), "70");
}

TEST_F(CardEditorTest, OpeningsAreNormalisedToSevenWeekdays) {
  Exec("insert into openings (object_id, day_of_week, since, till) values (1, 1, '30.12.1899 08:00', null)");
  Exec("insert into openings (object_id, day_of_week) values (1, 3)");
  // The row for day 9 has no weekday, so only two of the three rows count as read.
  Exec("insert into openings (object_id, day_of_week) values (1, 9)");
  auto e = Open(TEditMode::Edit, Card(1));
  ASSERT_TRUE(e->LoadAdditions().Ok());
  EXPECT_EQ(e->OpeningRowsRead(), 2);
  // Whatever was stored, the editor keeps exactly one opening for each day 1 to 7, in order.
  for (int d = 1; d <= 7; ++d) EXPECT_EQ(e->Openings[d - 1].Day, d);
  EXPECT_NEAR(*e->Openings[0].Since, 8.0 / 24, 1e-6);
  EXPECT_FALSE(e->Openings[1].Since.has_value());
  EXPECT_EQ(WeekdayCaption(7), "Воскресенье");
  // Captions exist only for days 1 to 7.
  EXPECT_EQ(WeekdayCaption(8), "");
  ASSERT_EQ(e->Write().Error, "");
  // Writing replaces the stored openings with seven rows, and only day 1 has a start time.
  EXPECT_EQ(Count("select count(*) from openings where object_id=1"), 7);
  EXPECT_EQ(Count("select count(*) from openings where object_id=1 and day_of_week between 1 and 7"), 7);
  EXPECT_EQ(Count("select count(*) from openings where object_id=1 and since is not null"), 1);
}

TEST_F(CardEditorTest, CancelLeavesZonesAndCardUnchanged) {
  Exec("insert into zones (id, object_id, name, zoneactive) values (1, 1, 'Окно', 1)");
  auto e = Open(TEditMode::Edit, Card(1));
  ASSERT_TRUE(e->LoadAdditions().Ok());
  e->Zones.push_back(e->NewZone());
  e->ToggleZone(0);
  e->Row.Name = "Другое";
  // Cancel drops the new zone, the toggled zone and the renamed card, so the database still holds
  // the original rows.
  e->Cancel();
  EXPECT_FALSE(e->Saved());
  EXPECT_EQ(Count("select count(*) from zones where object_id=1"), 1);
  EXPECT_EQ(Count("select zoneactive from zones where object_id=1"), 1);
  EXPECT_EQ(Text("select name from objects where id=1"), "Объект 5000");
}

TEST_F(CardEditorTest, FailedWriteOfZonesWritesNothingAndSaysSo) {
  auto e = Open(TEditMode::Edit, Card(1));
  ASSERT_TRUE(e->LoadAdditions().Ok());
  e->Row.Name = "Переименован";
  TZoneRow z = e->NewZone();
  // Two copies of one new zone cannot both be stored, so the whole write fails. The card's new
  // name is not stored either and the error says so.
  e->Zones = {z, z};  // the same zone number twice
  const TEditResult r = e->Write();
  EXPECT_TRUE(r.Error.startsWith("Не удается записать данные. ")) << r.Error.toStdString();
  EXPECT_FALSE(e->Saved());
  EXPECT_EQ(Text("select name from objects where id=1"), "Объект 5000");
  EXPECT_EQ(Count("select count(*) from zones where object_id=1"), 0);
  // Corrected, the same editor writes.
  e->Zones.pop_back();
  // The editor keeps its edits after a failure, so the corrected list can be written again.
  ASSERT_EQ(e->Write().Error, "");
  EXPECT_EQ(Text("select name from objects where id=1"), "Переименован");
  EXPECT_EQ(Count("select count(*) from zones where object_id=1"), 1);
}

TEST_F(CardEditorTest, PlanKindsByExtensionAndStorage) {
  QImage img(8, 6, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(Path("plan.jpeg"), "JPG"));
  ASSERT_TRUE(img.save(Path("plan.bmp"), "BMP"));
  ASSERT_TRUE(img.save(Path("plan.png"), "PNG"));
  struct Case {
    const char* file;
    bool accepted;
    int kind;
  } cases[] = {{"plan.jpeg", true, kPlanJpegFile}, {"plan.bmp", true, kPlanBitmapFile}, {"plan.png", false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto e = Open(TEditMode::Edit, Card(1));
    bool accepted = false;
    EXPECT_TRUE(e->LoadPlanFile(Path(c.file), &accepted).Ok());
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(e->Plan.Kind, c.kind);
    if (c.accepted) {
      EXPECT_EQ(e->Plan.Storage, TPlanState::Store::File);
      EXPECT_EQ(e->Plan.Label, Path(c.file));
    }
  }
  // Stored in the database, then read back by a new editing run.
  auto e = Open(TEditMode::Edit, Card(1));
  ASSERT_TRUE(e->LoadPlanFile(Path("plan.bmp")).Ok());
  // Moving the plan into the database turns it into an embedded bitmap, and the label names the
  // format instead of a path.
  e->StoreInDatabase();
  EXPECT_EQ(e->Plan.Kind, kPlanBitmap);
  EXPECT_EQ(e->Plan.Label, "Формат изображения: BMP");
  ASSERT_EQ(e->Write().Error, "");
  auto again = Open(TEditMode::Edit, Card(1));
  EXPECT_EQ(again->Plan.Kind, kPlanBitmap);
  EXPECT_EQ(again->Plan.Picture.size(), QSize(8, 6));
  // Moved to a file of its own, then cleared.
  ASSERT_TRUE(again->StoreInFile(Path("copy.bmp")).Ok());
  EXPECT_EQ(again->Plan.Kind, kPlanBitmapFile);
  again->ClearPlan();
  // Clearing sets the kind back to 1 and turns off storing, and Write stores that 1 as the graph
  // type.
  EXPECT_EQ(again->Plan.Kind, 1);
  EXPECT_FALSE(again->Plan.StoreEnabled);
  ASSERT_EQ(again->Write().Error, "");
  EXPECT_EQ(Count("select graphtype from objects where id=1"), 1);
  // A broken picture is an error, not a silent empty plan.
  QFile broken(Path("broken.jpg"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a picture");
  broken.close();
  // A file that does not decode gives an error and leaves the current plan as it was.
  EXPECT_FALSE(again->LoadPlanFile(Path("broken.jpg")).Ok());
  EXPECT_EQ(again->Plan.Kind, 1);
}

TEST_F(CardEditorTest, HeatCounterClearsTheFieldsItDoesNotUse) {
  auto e = Open(TEditMode::Edit, Card(1));
  e->Row.RootCode = 5;
  e->Row.MainWay = "Шоссе";
  e->Row.Smss = "1";
  e->Row.MsgGroupId = 3;
  e->Controls.Moved = e->Controls.Omni = true;
  e->Controls.GsmNum = e->Controls.DirectCall = e->Controls.Partition = "1";
  // Ticking the heat-counter box clears the fields a heat counter does not use and unticks the
  // mobile, omni and timeout boxes.
  e->HeatCounterClicked(true);
  EXPECT_TRUE(e->Controls.HeatCounter);
  EXPECT_FALSE(e->Controls.Moved || e->Controls.Omni || e->Controls.TimeoutChecked);
  EXPECT_EQ(e->Row.RootCode, 0);
  EXPECT_EQ(e->Row.MsgGroupId, 0);
  EXPECT_TRUE(e->Row.MainWay.isEmpty() && e->Row.Smss.isEmpty() && e->Controls.GsmNum.isEmpty() &&
              e->Controls.DirectCall.isEmpty() && e->Controls.Partition.isEmpty());
}

TEST_F(CardEditorTest, RemoteListKeepsOnlyOfferedNamesInCommaText) {
  Exec("update objects set remoterecs='Центр,\"Старый пульт\",Север' where id=1");
  auto e = Open(TEditMode::Edit, Card(1));
  // The quoted name is not among the offered remotes, so loading drops it.
  EXPECT_EQ(e->Controls.RemoteList, QStringList({"Центр", "Север"}));
  // Adding all offered names keeps the list without duplicates; removing the first then leaves
  // only "Север".
  e->AddAllRemotes();
  e->RemoveRemote(0);
  ASSERT_EQ(e->Write().Error, "");
  EXPECT_EQ(Text("select remoterecs from objects where id=1"), "Север");
  EXPECT_EQ(SplitCommaText(JoinCommaText({"a b", "c,d", "e\"f", "g"})), QStringList({"a b", "c,d", "e\"f", "g"}));
  // An item is quoted when it contains a space, a comma or a quote, and its quotes are doubled, so
  // splitting restores every item.
  EXPECT_EQ(JoinCommaText({"a b", "e\"f"}), "\"a b\",\"e\"\"f\"");
}

TEST_F(CardEditorTest, DeleteTakesItsRowsAlongAndRefusesARootCard) {
  for (const char* sql : {"insert into zones (id, object_id) values (1, 1)",
                          "insert into openings (object_id, day_of_week) values (1, 2)",
                          "insert into rolesms (objid, id, phone) values (1, 10, '1')",
                          "insert into zones (id, object_id) values (1, 2)"})
    Exec(sql);
  // Deleting card 1 removes its row and its zones, openings and recipients; card 2's zone stays.
  ASSERT_TRUE(DeleteCardRows(*dm, 1));
  EXPECT_EQ(Count("select count(*) from objects where id=1"), 0);
  EXPECT_EQ(Count("select count(*) from zones where object_id=1"), 0);
  EXPECT_EQ(Count("select count(*) from openings where object_id=1"), 0);
  EXPECT_EQ(Count("select count(*) from rolesms where objid=1"), 0);
  EXPECT_EQ(Count("select count(*) from zones where object_id=2"), 1);  // others untouched

  // A card named as another card's root cannot be deleted. The call fails with an error text,
  // keeps the row and logs the exception.
  Exec("update objects set rootcode=6000 where id=2");  // card 4 (6000) is a root now
  QString error;
  EXPECT_FALSE(DeleteCardRows(*dm, 4, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(Count("select count(*) from objects where id=4"), 1);
  EXPECT_TRUE(logged.join("\n").contains("Exception in DeleteCard"));
}

}  // namespace

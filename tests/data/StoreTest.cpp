// The store behind the event path, against real databases: a restart writes again exactly what
// the database lacks, a row the database refuses does not hold the rest, and a server that goes
// away, hangs or comes back is a state the operator sees while nothing is lost.
#include <QDir>
#include <QFile>
#include <QThread>

#include "core/journal/StoreRecord.h"
#include "data/catalogues/Catalogues.h"
#include "data/objectlog/ObjectLog.h"
#include "data/schema/Schema.h"
#include "tests/data/DataFixture.h"
#include "tests/support/FbServer.h"
#include "platform/threads/ThreadHost.h"

namespace {

using namespace std::chrono_literals;

TDeviceMsg Event(int code, TDateTime when = 0) {
  TDeviceMsg m;
  m.MsgDate = when ? when : Now();
  m.ObjCode = 1001;
  m.MsgCode = code;
  return m;
}

class Store : public DataFixture {
 protected:
  QString JournalFolder() const { return dir.filePath(QStringLiteral("journal")); }
  int Rows(int code) { return Count(QStringLiteral("select count(*) from objectlog where msg_id = %1").arg(code)); }
  // The console stopped and started again on the same program folder.
  void Restart() {
    dm->Disconnect();
    dm->SetDatabaseNames();
    Connect();
  }
};

// Records the journal kept but the database never got (a console killed before its writer
// stored them) are written at the next start, once; a restart after the database committed but
// before the journal noted it writes nothing twice.
TEST_F(Store, ARestartWritesExactlyWhatTheDatabaseLacks) {
  Connect();
  dm->Disconnect();
  // Written to the journal by a console that stopped before its writer stored them.
  {
    TThreadHost threads;
    TEventJournal journal(JournalFolder(), threads);
    ASSERT_TRUE(journal.Open(nullptr));
    for (int i = 0; i < 30; ++i)
      journal.Append(EncodeStoreRecord(TStoreRecord::LogRow(TLogTarget::MainDatabase, Event(40), false, true)));
  }
  dm->SetDatabaseNames();
  Connect();
  EXPECT_EQ(Rows(40), 30);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(WriteObjectLog(*dm, Event(41), false, true));
  ASSERT_TRUE(dm->WaitLogStored());
  dm->Disconnect();
  // A kill between the database's commit and the journal's own note of it.
  QFile committed(JournalFolder() + QStringLiteral("/committed"));
  ASSERT_TRUE(committed.open(QIODevice::WriteOnly));
  committed.write(QByteArray(8, '\0'));
  committed.close();
  dm->SetDatabaseNames();
  Connect();
  EXPECT_EQ(Rows(40), 30);
  EXPECT_EQ(Rows(41), 20);
  EXPECT_EQ(Rows(-1), 3);  // one start record per start
}

// Day rows written before a failure (or a kill) and taken again are not written twice: their
// journal numbers are in the file.
TEST_F(Store, DayRowsTakenAgainAreNotWrittenTwice) {
  Connect();
  QDir(dir.path()).mkdir("log");
  Settings().LogType = 3;
  const TDateTime day = dt::encodeDate(2024, 3, 5) + dt::encodeTime(10, 0, 0);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(WriteObjectLog(*dm, Event(50 + i, day + i * dt::kSecond), false, true));
  ASSERT_TRUE(dm->WaitLogStored());
  // The main database's mark set back, as if the last batch's commit had not happened.
  Exec("update JournalMarks set LastSeq = LastSeq - 5");
  Restart();
  const QByteArray bytes = [&] {
    QFile f(DayFileName(dir.path(), day));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  EXPECT_EQ(bytes.size(), 5 * kDayRecordSize);
  EXPECT_EQ(Count("select count(*) from JournalMarks"), 1);
}

// A write the database will never take (a position too long for its column) is reported and
// passed over; the records around it are stored.
TEST_F(Store, ARowTheDatabaseRefusesDoesNotHoldTheRest) {
  Connect();
  Exec("insert into objects (id, code, status) values (1, 1001, 1)");
  ASSERT_TRUE(WriteObjectLog(*dm, Event(60), false, true));
  SetCardPosition(*dm, 1, QStringLiteral("30.123456789012345"), QStringLiteral("59.9"));
  StoreCardStatus(*dm, 1, 3);
  ASSERT_TRUE(WriteObjectLog(*dm, Event(61), false, true));
  ASSERT_TRUE(dm->WaitLogStored());
  QCoreApplication::processEvents();
  EXPECT_EQ(Rows(60), 1);
  EXPECT_EQ(Rows(61), 1);
  EXPECT_EQ(Count("select status from objects where id = 1"), 3);
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_TRUE(boxes.Boxes[0].Text.contains(QStringLiteral("не принята базой данных"))) << boxes.Boxes[0].Text.toStdString();
}

class StoreOnServer : public Store {
 protected:
  void SetUp() override {
    Store::SetUp();
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    const QString name = server.DatabaseName(server.Folder() + "/sirtan.gdb");
    fb::Database create;
    create.SetName(name);
    create.SetCredentials("SYSDBA", Settings().DbPassword);
    schema::CreateDatabase(create, Settings().DefaultChiefPassword);
    create.Close();
    Settings().DatabaseName = name;
    dm->SetDatabaseNames();
    Connect();
    ASSERT_TRUE(dm->WaitLogStored());
  }
  // Ticks the store until cond holds (the writer's state reaches it on the main thread).
  bool TickUntil(const std::function<bool()>& cond, int ms) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
      if (t.elapsed() > ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      dm->Store.Tick();
      QThread::msleep(20);
    }
    return true;
  }
  TFbServer server{QStringLiteral("brookvane")};
};

// The server killed and started again: the console keeps taking events, says once that the
// database is away and how many wait, and stores them all when it is back.
TEST_F(StoreOnServer, AServerThatGoesAwayAndComesBackLosesNothing) {
  ASSERT_TRUE(server.Kill());
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(WriteObjectLog(*dm, Event(70), false, true));
  ASSERT_TRUE(TickUntil([&] { return !dm->Store.View().DatabaseAvailable; }, 30000));
  EXPECT_EQ(dm->Store.PanelText(), QStringLiteral("База данных недоступна: 50 событий ждут записи"));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(WriteObjectLog(*dm, Event(70), false, true));
  TickUntil([] { return false; }, 300);
  EXPECT_EQ(boxes.Boxes.size(), 1u);  // said once, not per event
  ASSERT_TRUE(server.Restart()) << server.Error().toStdString();
  // The writer comes back by itself (its pauses grow to 5 s at most).
  ASSERT_TRUE(TickUntil([&] { return dm->Store.View().Waiting == 0; }, 90000));
  TickUntil([&] { return dm->Store.PanelText().isEmpty(); }, 5000);
  EXPECT_EQ(dm->Store.PanelText(), QString());
  EXPECT_EQ(Rows(70), 70);
  EXPECT_TRUE(logged.filter("Database unavailable").size() == 1) << logged.join('\n').toStdString();
  EXPECT_TRUE(logged.filter("Database available again").size() == 1) << logged.join('\n').toStdString();
}

// A server that stops answering (the process stopped, its connections open): the console
// does not wait for it, counts it away once a call has hung for a while, and stores everything
// once it answers again.
TEST_F(StoreOnServer, AHungServerIsAwayUntilItAnswersAndNothingIsLost) {
  ASSERT_TRUE(server.Pause());
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(WriteObjectLog(*dm, Event(71), false, true));
  ASSERT_TRUE(TickUntil([&] { return !dm->Store.View().DatabaseAvailable; }, 30000));
  EXPECT_TRUE(dm->Store.PanelText().startsWith(QStringLiteral("База данных недоступна: ")));
  ASSERT_TRUE(server.Resume());
  ASSERT_TRUE(TickUntil([&] { return dm->Store.View().Waiting == 0; }, 60000));
  EXPECT_EQ(Rows(71), 30);
}

}  // namespace

// The journal on disk: what it gives back after a crash (a torn or corrupt tail, a segment cut
// short as it was started), numbering that goes on, segments that are deleted once stored.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>

#include "core/journal/EventJournal.h"
#include "platform/threads/ThreadHost.h"
#include "core/journal/StoreRecord.h"

namespace {

// The threads of every journal of these tests.
TThreadHost& Threads() {
  static TThreadHost host;
  return host;
}

using namespace std::chrono_literals;

QByteArray Payload(int i) { return QStringLiteral("record %1").arg(i).toUtf8(); }

// Every record after `after`, in order, as (number, payload).
std::vector<std::pair<uint64_t, QByteArray>> ReadAll(TEventJournal& j, uint64_t after = 0) {
  std::vector<std::pair<uint64_t, QByteArray>> got;
  TEventJournal::TCursor c(j);
  while (c.Read(after, 1000, [&](uint64_t seq, const char* data, size_t size) {
    got.emplace_back(seq, QByteArray(data, qsizetype(size)));
    after = seq;
    return true;
  }) > 0) {
  }
  return got;
}

void AppendDurably(TEventJournal& j, int from, int to) {
  uint64_t last = 0;
  for (int i = from; i <= to; ++i) last = j.Append(Payload(i));
  j.WaitDurableAfter(last - 1, std::chrono::steady_clock::now() + 10s);
  ASSERT_GE(j.Durable(), last);
}

QStringList Segments(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("*.jnl")}, QDir::Files, QDir::Name);
}

class JournalTest : public ::testing::Test {
 protected:
  QString Folder() const { return dir.filePath(QStringLiteral("journal")); }
  QString Newest() const { return Folder() + u'/' + Segments(Folder()).last(); }
  QTemporaryDir dir;
};

TEST_F(JournalTest, RecordsComeBackInOrderAcrossSegmentsAndRestarts) {
  QString id;
  {
    TEventJournal j(Folder(), Threads(), {.SegmentBytes = 400});
    QString error;
    ASSERT_TRUE(j.Open(&error)) << error.toStdString();
    id = j.Id();
    EXPECT_EQ(id.size(), 32);
    // A few at a time: a segment is closed after the write that takes it past its size.
    for (int i = 1; i <= 60; i += 3) AppendDurably(j, i, i + 2);
    EXPECT_GT(Segments(Folder()).size(), 3);
    const auto got = ReadAll(j);
    ASSERT_EQ(got.size(), 60u);
    for (int i = 0; i < 60; ++i) {
      EXPECT_EQ(got[size_t(i)].first, uint64_t(i + 1));
      EXPECT_EQ(got[size_t(i)].second, Payload(i + 1));
    }
    EXPECT_EQ(ReadAll(j, 41).front().first, 42u);  // a read that starts in the middle
  }
  TEventJournal j(Folder(), Threads(), {.SegmentBytes = 400});
  QString error;
  ASSERT_TRUE(j.Open(&error)) << error.toStdString();
  EXPECT_EQ(j.Id(), id);
  EXPECT_EQ(j.LastAppended(), 60u);
  EXPECT_EQ(j.Append(Payload(61)), 61u);  // numbering goes on
  j.Close();
  ASSERT_TRUE(j.Open(&error));
  EXPECT_EQ(ReadAll(j).back().second, Payload(61));
}

// Whatever a crash leaves at the end of the newest segment (half a record, a record whose bytes
// are wrong, a segment cut short while it was being started), the whole records before it come
// back, the rest is cut off, and numbering goes on from the last whole record.
TEST_F(JournalTest, TornOrCorruptTailIsCutOff) {
  struct Case {
    const char* name;
    std::function<void(const QString& newest)> damage;
    uint64_t kept;
  };
  const Case cases[] = {
      {"half a record", [](const QString& f) { QFile(f).resize(QFileInfo(f).size() - 5); }, 9},
      {"garbage after the last record",
       [](const QString& f) {
         QFile file(f);
         ASSERT_TRUE(file.open(QIODevice::Append));
         file.write(QByteArray(40, '\x5a'));
       },
       10},
      {"a flipped byte in the last record",
       [](const QString& f) {
         QFile file(f);
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         file.seek(file.size() - 2);
         file.write("?");
       },
       9},
      {"only a record head", [](const QString& f) {
         QFile file(f);
         ASSERT_TRUE(file.open(QIODevice::Append));
         file.write(QByteArray::fromHex("0800000000000000" "0b00000000000000"));
       },
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(Folder()).removeRecursively();
    {
      TEventJournal j(Folder(), Threads());
      ASSERT_TRUE(j.Open(nullptr));
      AppendDurably(j, 1, 10);
    }
    c.damage(Newest());
    TEventJournal j(Folder(), Threads());
    QString error;
    ASSERT_TRUE(j.Open(&error)) << error.toStdString();
    EXPECT_EQ(j.LastAppended(), c.kept);
    AppendDurably(j, 100, 101);
    const auto got = ReadAll(j);
    ASSERT_EQ(got.size(), c.kept + 2);
    EXPECT_EQ(got[c.kept - 1].second, Payload(int(c.kept)));
    EXPECT_EQ(got[c.kept].first, c.kept + 1);
    EXPECT_EQ(got[c.kept].second, Payload(100));
  }
}

TEST_F(JournalTest, SegmentCutShortAsItWasStartedIsDropped) {
  {
    TEventJournal j(Folder(), Threads(), {.SegmentBytes = 200});
    ASSERT_TRUE(j.Open(nullptr));
    AppendDurably(j, 1, 20);
  }
  // A crash between making the next segment's file and writing its header.
  const QStringList before = Segments(Folder());
  QFile next(Folder() + QStringLiteral("/%1.jnl").arg(21, 16, 16, QLatin1Char('0')));
  if (!before.contains(QFileInfo(next).fileName())) {
    ASSERT_TRUE(next.open(QIODevice::WriteOnly));
    next.write("SRTN");
    next.close();
  }
  TEventJournal j(Folder(), Threads(), {.SegmentBytes = 200});
  QString error;
  ASSERT_TRUE(j.Open(&error)) << error.toStdString();
  EXPECT_EQ(j.LastAppended(), 20u);
  EXPECT_EQ(ReadAll(j).size(), 20u);
}

// Segments whose records are all stored are deleted (never the newest, which carries the
// numbering on), but not while a reader holds a pin.
TEST_F(JournalTest, StoredSegmentsGoExceptWhilePinned) {
  TEventJournal j(Folder(), Threads(), {.SegmentBytes = 300});
  ASSERT_TRUE(j.Open(nullptr));
  for (int i = 1; i <= 50; i += 5) AppendDurably(j, i, i + 4);
  const int all = int(Segments(Folder()).size());
  ASSERT_GT(all, 3);
  {
    TEventJournal::TPin pin(j);
    j.MarkCommitted(50);
    EXPECT_EQ(Segments(Folder()).size(), size_t(all));
  }
  EXPECT_EQ(Segments(Folder()).size(), 1u);  // released once the pin goes
  EXPECT_EQ(j.Committed(), 50u);
  AppendDurably(j, 51, 52);
  const auto got = ReadAll(j, 50);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, 51u);
  j.Close();
  // The committed mark survives a restart.
  TEventJournal again(Folder(), Threads(), {.SegmentBytes = 300});
  ASSERT_TRUE(again.Open(nullptr));
  EXPECT_EQ(again.Committed(), 50u);
  EXPECT_EQ(again.LastAppended(), 52u);
}

TEST(StoreRecord, RoundTripAndMalformedBytes) {
  TDeviceMsg m;
  m.MsgDate = 45000.25;
  m.ObjCode = 0x20003E9;
  m.MsgCode = -7;
  m.OperId = 3;
  const TStoreRecord records[] = {TStoreRecord::LogRow(TLogTarget::DayFiles, m, true, false),
                                  TStoreRecord::CardStatus(17, 3 + 256 * 2),
                                  TStoreRecord::CardPosition(17, QStringLiteral("30.123"), QStringLiteral("Юг"))};
  for (const TStoreRecord& r : records) {
    const QByteArray b = EncodeStoreRecord(r);
    TStoreRecord back;
    ASSERT_TRUE(DecodeStoreRecord(b.constData(), size_t(b.size()), &back));
    EXPECT_EQ(EncodeStoreRecord(back), b);
    // Cut short or with a byte too many, it is refused, not misread.
    EXPECT_FALSE(DecodeStoreRecord(b.constData(), size_t(b.size() - 1), &back));
    const QByteArray longer = b + 'x';
    EXPECT_FALSE(DecodeStoreRecord(longer.constData(), size_t(longer.size()), &back));
  }
  TStoreRecord back;
  ASSERT_TRUE(DecodeStoreRecord(EncodeStoreRecord(records[0]).constData(), 23, &back));
  EXPECT_EQ(back.ObjCode, 0);  // stored without the object
  EXPECT_EQ(back.OperId, 3);
  EXPECT_FALSE(DecodeStoreRecord("\x09", 1, &back));  // an unknown kind
}

}  // namespace

// devsim's scenarios and frames: malformed scenario lines are refused with their line number,
// and every frame devsim sends decodes back to the event it was made from.
#include <gtest/gtest.h>

#include "core/receivers/FrameDecoders.h"
#include "tools/devsim/Scenario.h"

#include <QDir>
#include <QFile>

using namespace devsim;

TEST(DevsimScenario, ParsesActionsAndRefusesMalformedLines) {
  Scenario s;
  QString error;
  ASSERT_TRUE(ParseScenario(QStringLiteral("# demo\nevent 5392 25 level=40\n wait 0.5 ; "
                                           "event 1296 97 retr=7 mark=2\ncut 1 2 bytes=3\nnoise 4\n"
                                           "raw 2 0x30 255\nbadtrailer 1 2\nbaddigit 1 2\nlevel 20\n"
                                           "line EVT 1 2"),
                            &s, &error))
      << error.toStdString();
  ASSERT_EQ(s.actions.size(), 10u);
  EXPECT_EQ(s.actions[0].event.level, 40);
  EXPECT_EQ(s.actions[0].event.retr, -1);
  EXPECT_DOUBLE_EQ(s.actions[1].seconds, 0.5);
  EXPECT_EQ(s.actions[2].event.retr, 7);
  EXPECT_EQ(s.actions[3].count, 3);
  EXPECT_EQ(s.actions[5].bytes, QByteArray("\x02\x30\xFF", 3));
  EXPECT_EQ(s.actions[9].bytes, QByteArray("EVT 1 2"));

  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"event 1", "line 1: event 1 (expected object and event code)"},
      {"wait 1\nevent 1 2 level=300", "line 2: event 1 2 level=300 (bad option level=300)"},
      {"event 1 2 retr=32", "line 1: event 1 2 retr=32 (bad option retr=32)"},
      {"raw 256", "line 1: raw 256"},
      {"wait -1", "line 1: wait -1"},
      {"jump 3", "line 1: jump 3 (unknown action)"},
      {"event 100000 1", "line 1: event 100000 1 (bad object or event code)"},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(ParseScenario(QString::fromUtf8(b.text), &s, &error)) << b.text;
    EXPECT_EQ(error.toStdString(), b.error);
  }
}

TEST(DevsimScenario, FramesDecodeBackToTheirEvents) {
  const struct {
    Device device;
    TFrameFormat format;
    Event e;
  } cases[] = {
      {Device::Sirtan, TFrameFormat::Sirtan, {5392, 25, 40, -1, 0, -1}},
      {Device::Sirtan, TFrameFormat::Sirtan, {32767, 255, 255, 31, 7, -1}},
      {Device::Sirtan, TFrameFormat::Sirtan, {1296, 97, 30, 7, 2, -1}},
      {Device::Indicator, TFrameFormat::Sirtan, {1, 0, 0, 0, 4, -1}},
      {Device::ContactId, TFrameFormat::ContactId, {4095, 130, 7, 3, 1, -1}},
      {Device::Modrin, TFrameFormat::Modrin, {123, 10, 0, -1, 0, -1}},
      {Device::Modrin, TFrameFormat::Modrin, {65535, 999, 0, -1, 0, -1}},
  };
  for (const auto& c : cases) {
    TReaderShared shared;
    TFrameDecoder d(c.format, &shared, 0);
    const QByteArray f = FrameFor(c.device, c.e);
    int done = 0;
    for (char b : f) done += d.Feed(uint8_t(b), 0);
    ASSERT_EQ(done, 1) << c.e.obj;
    const TDeviceMsg& m = d.Record();
    const bool relayed = c.e.retr >= 0 && c.format == TFrameFormat::Sirtan;
    EXPECT_EQ(m.ObjCode, c.e.obj);
    EXPECT_EQ(m.MsgCode, c.e.code);
    EXPECT_EQ(m.Level, c.format == TFrameFormat::Modrin ? 0 : c.e.level);
    EXPECT_EQ(m.Direct, relayed ? 0 : 1);
    EXPECT_EQ(m.RetrNo, relayed ? c.e.retr : 0);
    EXPECT_EQ(m.RetrMark, relayed ? c.e.mark : 0);
  }
  // Broken Modrin frames never decode.
  TReaderShared shared;
  TFrameDecoder d(TFrameFormat::Modrin, &shared, 0);
  int done = 0;
  for (char b : ModrinFrame({123, 10}, true, false) + ModrinFrame({123, 10}, false, true)) done += d.Feed(uint8_t(b), 0);
  EXPECT_EQ(done, 0);
}

TEST(DevsimScenario, DecoderFeedWordMatchesTheMessageLayout) {
  Event e{5392, 25, 33, 7, 2, 9};
  const TDeviceMsg m = DecodeVirtaEvent(VirtaFrameWord(e), 9u << 16 | 33u, 1);
  EXPECT_EQ(m.ObjCode, (9 << 16) + 5392);
  EXPECT_EQ(m.Direct, 0);
  EXPECT_EQ(m.RetrNo, 7);
  EXPECT_EQ(m.RetrMark, 2);
  e.retr = -1;
  EXPECT_EQ(DecodeVirtaEvent(VirtaFrameWord(e), 0, 1).Direct, 1);
}

// A comment runs to the end of its line even when it holds ';'; the shipped scenarios parse.
TEST(DevsimScenario, CommentsMayHoldSemicolonsAndShippedScenariosParse) {
  Scenario s;
  QString error;
  ASSERT_TRUE(ParseScenario(QStringLiteral("# tests; then an alarm\nevent 1 2 # car; moving\nwait 1; wait 2"),
                            &s, &error))
      << error.toStdString();
  EXPECT_EQ(s.actions.size(), 3u);

  QDir dir(QStringLiteral(SIRTAN_TEST_SOURCE_DIR "/tools/devsim/scenarios"));
  const QStringList files = dir.entryList({QStringLiteral("*.txt")}, QDir::Files);
  ASSERT_FALSE(files.isEmpty());
  for (const QString& name : files) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    EXPECT_TRUE(ParseScenario(QString::fromUtf8(f.readAll()), &s, &error))
        << name.toStdString() << ": " << error.toStdString();
  }
}

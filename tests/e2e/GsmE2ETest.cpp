// End to end: devsim's GSM modems through the real console. SMS notices reach the modem as
// PDUs that libgammu reads back, stored SMS and answered calls with tones become events, a
// direct call raises the panic event, and its notices land in the mail-drop folder.
#include <gammu.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>

#include "data/fb/Fb.h"
#include "tests/e2e/E2EKit.h"

using namespace e2e;

namespace {

bool HasRow(const std::vector<LogRow>& rows, int obj, int code) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const LogRow& r) { return r.HasObject && r.ObjectId == obj && r.MsgId == code; });
}

// What libgammu reads from a PDU as the console hands it to the modem.
struct GammuRead {
  QString Number, Text;
  GSM_Coding_Type Coding = SMS_Coding_Default_No_Compression;
};

QString FromGammu(const unsigned char* s) {
  QString out;
  for (size_t i = 0; s[i] || s[i + 1]; i += 2) out += QChar(char16_t(s[i] << 8 | s[i + 1]));
  return out;
}

::testing::AssertionResult GammuDecode(const QByteArray& hex, GammuRead* out) {
  QByteArray b = QByteArray::fromHex(hex);
  GSM_SMSMessage sms;
  GSM_SetDefaultSMSData(&sms);
  size_t pos = 0;
  const GSM_Error e = GSM_DecodePDUFrame(GSM_GetGlobalDebug(), &sms, reinterpret_cast<unsigned char*>(b.data()),
                                         size_t(b.size()), &pos, TRUE);
  if (e != ERR_NONE) return ::testing::AssertionFailure() << "gammu: " << GSM_ErrorString(e) << " in " << hex.data();
  out->Number = FromGammu(sms.Number);
  out->Text = FromGammu(sms.Text);
  out->Coding = sms.Coding;
  return ::testing::AssertionSuccess();
}

// The PDUs devsim's modem received ("sent PDU" lines).
QList<QByteArray> SentPdus(const QByteArray& out) {
  QList<QByteArray> pdus;
  for (const QByteArray& line : out.split('\n'))
    if (line.startsWith("sent ")) pdus << line.mid(5).trimmed();
  return pdus;
}

class GsmE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    home = dir.path();
    ASSERT_TRUE(QFileInfo::exists(Program(QStringLiteral("sirtanpult")))) << "build sirtanpult first";
  }
  void TearDown() override { qunsetenv("KEYPULSE_SOURCE"); }
  // The demo folder with the given extra options of sirtan-demo-seed.
  void Seed(const QStringList& options) {
    Process seed(home);
    ASSERT_TRUE(seed.Start(Program(QStringLiteral("sirtan-demo-seed")),
                           QStringList{"--home", home, "--port", "ttyNoReceiver"} + options));
    ASSERT_TRUE(seed.WaitExit(30000));
    ASSERT_EQ(seed.ExitCode(), 0) << seed.Stderr().toStdString();
  }
  // devsim's modem on a pty reached through the link home/name.
  void StartModem(Process& devsim, const QString& name, const QString& actions) {
    const QString link = home + u'/' + name;
    ASSERT_TRUE(devsim.Start(Program(QStringLiteral("devsim")), {"gsm", "--link", link, "--do", actions}));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(link).exists(); }, 10000)) << devsim.Stderr().toStdString();
  }
  void Sql(const QStringList& statements) {
    fb::Database db;
    db.SetName(home + QStringLiteral("/sirtan.gdb"));
    db.SetCredentials(QStringLiteral("SYSDBA"), QStringLiteral("brookvane"));
    db.Open();
    {
      fb::Transaction tx(db, fb::TxMode::ReadCommitted);
      for (const QString& s : statements) fb::Query(tx, s).Execute();
      tx.Commit();
    }
    db.Close();
  }
  static void Stop(Process& devsim) {
    devsim.Signal(SIGTERM);
    devsim.WaitExit(5000);
  }
  QTemporaryDir dir;
  QString home;
};

// One modem for everything: a stored SMS from a transmitter becomes an event, the event's
// notice goes out as an SMS (UCS2: the card's name is Cyrillic), and a call from another
// transmitter is answered and its tones (libkeypulse reading devsim's WAV) become an event.
TEST_F(GsmE2E, ModemSmsNoticesStoredSmsAndAnsweredCallsWithTones) {
  const QString wav = home + QStringLiteral("/call.wav");
  Process devsim(home);
  // Check digit 9 = 1 xor 8, then the code 0x18 = 24.
  StartModem(devsim, QStringLiteral("gsm"),
             "await ATE0+CMGF=0; tones 9,18 " + wav + "; sms +71234567890 Объект: 1001 Опасность; "
             "await AT+CMGS; wait 3; ring +71112223344; await ath 30; wait 1");
  Seed({"--gsm", home + QStringLiteral("/gsm")});
  Sql({"update Objects set Zentar_Phone = '81112223344' where Code = 1003",
       "update Objects set Smss = '+79990000001', GSMObjNum = '1234567890' where Code = 1001",
       "update Msgs set Name = 'Опасность' where Code = 23"});
  qputenv("KEYPULSE_SOURCE", ("wav:" + wav).toUtf8());
  auto console = StartConsole(home);
  ASSERT_TRUE(console) << "the console did not start";
  const bool done = WaitFor([&] { return devsim.Stdout().contains("\ndone"); }, 90000);
  const QByteArray out = devsim.Stdout();
  ASSERT_TRUE(StopConsole(*console)) << console->Stderr().toStdString();
  Stop(devsim);
  ASSERT_TRUE(done) << out.toStdString();
  EXPECT_FALSE(out.contains("timed out")) << out.toStdString();

  // The notice of the SMS's event, read back by gammu: the card's SMS number and the text
  // "hh:mm name:event" ("№" goes as "N").
  const QList<QByteArray> pdus = SentPdus(out);
  ASSERT_EQ(pdus.size(), 1) << out.toStdString();
  GammuRead g;
  ASSERT_TRUE(GammuDecode(pdus[0], &g));
  EXPECT_EQ(g.Number, QStringLiteral("+79990000001"));
  EXPECT_EQ(g.Coding, SMS_Coding_Unicode_No_Compression);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d Магазин N1:Опасность$")).match(g.Text).hasMatch())
      << g.Text.toStdString();

  // The call: answered, hung up once the tones made a message.
  EXPECT_TRUE(out.contains("command AT^SCNI")) << out.toStdString();
  EXPECT_TRUE(out.contains("command ATA")) << out.toStdString();

  const std::vector<LogRow> rows = ReadObjectLog(home);
  EXPECT_TRUE(HasRow(rows, 1001, 23)) << "the stored SMS";
  EXPECT_TRUE(HasRow(rows, 1003, 24)) << "the call's tones";
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const LogRow& r) { return r.MsgId == -10; }))
      << "the sent SMS is logged";
  const QStringList gsm = ArchiveLines(home, QStringLiteral("СиртанGSM"));
  EXPECT_GE(gsm.filter(QStringLiteral("SMS-сообщение GSM-модема")).size(), 1) << gsm.join(u'\n').toStdString();
  EXPECT_GE(gsm.filter(QStringLiteral("дозвоном")).size(), 1) << gsm.join(u'\n').toStdString();
}

// A modem that stops answering: the next command times out, the modem is set up again, and
// the unanswered set-up logs the loss once however long the silence lasts.
TEST_F(GsmE2E, ModemThatFallsSilentIsReportedLostOnce) {
  Process devsim(home);
  // Silent from just after its first set-up: the first listing times out.
  StartModem(devsim, QStringLiteral("gsm"), "await ATE0+CMGF=0; silent on; wait 180");
  Seed({"--gsm", home + QStringLiteral("/gsm")});
  auto console = StartConsole(home);
  ASSERT_TRUE(console) << "the console did not start";
  // The third set-up comes after the second one's time-out, which logged the loss; a few
  // more show that it is not logged again.
  const bool retried = WaitFor([&] { return devsim.Stdout().count("command ATE0+CMGF=0") >= 5; }, 90000);
  const QByteArray out = devsim.Stdout();
  ASSERT_TRUE(StopConsole(*console)) << console->Stderr().toStdString();
  Stop(devsim);
  ASSERT_TRUE(retried) << out.toStdString();
  EXPECT_TRUE(out.contains("command AT+CMGL=4")) << out.toStdString();
  const std::vector<LogRow> rows = ReadObjectLog(home);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const LogRow& r) { return r.MsgId == 267; }), 1);
}

// The direct-call modem: a call from a registered number is taken, every card with that
// number gets the panic event 25, and the notices of the event are mail-drop files.
TEST_F(GsmE2E, DirectCallRaisesPanicAndItsNoticesAreMailDropFiles) {
  Process devsim(home);
  StartModem(devsim, QStringLiteral("dircall"), "await ATE0; wait 1; ring +79876543210; await ATH0 20; wait 1");
  const QString mail = home + QStringLiteral("/mail");
  Seed({"--dircall", home + QStringLiteral("/dircall"), "--maildir", mail});
  Sql({"update Objects set DirCallNmb = '9876543210', Pager_Num = '4455', E_Mail_Addr = 'ops@example.org' "
       "where Code = 1002",
       "update Objects set DirCallNmb = '9876543210' where Code = 1005",
       "update Msgs set Name = 'Тревожная кнопка' where Code = 25",
       "delete from ParamValues where ParamId in (2, 42, 43)",
       "insert into ParamValues (ParamId, ParamValue) values (2, 'pager@example.org')",
       "insert into ParamValues (ParamId, ParamValue) values (42, 'log@example.org')",
       "insert into ParamValues (ParamId, ParamValue) values (43, '1')"});
  auto console = StartConsole(home);
  ASSERT_TRUE(console) << "the console did not start";
  const bool done = WaitFor([&] { return devsim.Stdout().contains("\ndone"); }, 60000);
  // The forwarding file with the event comes within a period or two.
  auto forwarded = [&] {
    for (const QFileInfo& f : QDir(mail).entryInfoList({"*.dml"}, QDir::Files)) {
      QFile file(f.filePath());
      if (file.open(QIODevice::ReadOnly) && file.readAll().contains("\r\n1002 25 ")) return true;
    }
    return false;
  };
  WaitFor(forwarded, 5000);
  const QByteArray out = devsim.Stdout();
  ASSERT_TRUE(StopConsole(*console)) << console->Stderr().toStdString();
  Stop(devsim);
  ASSERT_TRUE(done) << out.toStdString();
  EXPECT_FALSE(out.contains("timed out")) << out.toStdString();
  EXPECT_TRUE(out.contains("command AT+CLCC")) << out.toStdString();
  EXPECT_TRUE(out.contains("command ATA")) << out.toStdString();

  const std::vector<LogRow> rows = ReadObjectLog(home);
  EXPECT_TRUE(HasRow(rows, 1002, 25));
  EXPECT_TRUE(HasRow(rows, 1005, 25)) << "every card with the number";

  // The body as the pager receives it: "hh:mm АПТЕКА N1:ТРЕВОЖНАЯ КНОПКА", capitals as the
  // KOI8-R bytes of the small letters.
  const QByteArray body = " \xC1\xD0\xD4\xC5\xCB\xC1 N1:\xD4\xD2\xC5\xD7\xCF\xD6\xCE\xC1\xD1 \xCB\xCE\xCF\xD0\xCB\xC1";
  const QRegularExpression stem(QStringLiteral("^\\d{6}_\\d+\\.dml$"));
  QByteArray pager, email, forward;
  for (const QFileInfo& f : QDir(mail).entryInfoList({"*"}, QDir::Files, QDir::Name)) {
    EXPECT_TRUE(stem.match(f.fileName()).hasMatch()) << f.fileName().toStdString();
    QFile file(f.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    if (text.startsWith("pager@example.org\r\n")) pager = text;
    else if (text.startsWith("ops@example.org\r\n")) email = text;
    else if (text.contains("\r\n1002 25 ")) forward = text;
  }
  const QRegularExpression pagerFile(QStringLiteral("^pager@example.org\r\n4455\r\n\\d\\d:\\d\\d$"));
  ASSERT_FALSE(pager.isEmpty()) << "no pager file";
  EXPECT_TRUE(pager.endsWith(body + "\r\n")) << pager.toHex(' ').toStdString();
  EXPECT_TRUE(pagerFile.match(QString::fromLatin1(pager.chopped(body.size() + 2))).hasMatch())
      << pager.toHex(' ').toStdString();
  ASSERT_FALSE(email.isEmpty()) << "no e-mail file";
  EXPECT_EQ(email.mid(email.indexOf("\r\n\r\n") + 4 + 5), body + "\r\n") << "an empty subject, then the body";
  EXPECT_TRUE(email.startsWith("ops@example.org\r\n\r\n")) << email.toStdString();
  ASSERT_FALSE(forward.isEmpty()) << "no forwarding file";
  EXPECT_TRUE(forward.startsWith("log@example.org\r\nVERSION1.0\r\n")) << forward.toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("\r\n1002 25 \\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d;"))
                  .match(QString::fromLatin1(forward))
                  .hasMatch())
      << forward.toStdString();
  EXPECT_TRUE(forward.contains(";\xD4\xD2\xC5\xD7\xCF\xD6\xCE\xC1\xD1 \xCB\xCE\xCF\xD0\xCB\xC1\r\n")) << forward.toStdString();
}

}  // namespace

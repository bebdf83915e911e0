// The settings table PARAMVALUES and the ini file.
#include <QFile>

#include "data/settings/IniFile.h"
#include "data/settings/Params.h"
#include "platform/codepage/CodePage.h"
#include "tests/data/DataFixture.h"

namespace {

using SettingsStore = DataFixture;

// Every stored field of two records, as text, for comparison.
QStringList fields(const TSettings& s) {
  QStringList v;
  auto add = [&](auto x) {
    if constexpr (std::is_same_v<decltype(x), double>)
      v << QString::number(x, 'g', 12);  // times go through whole seconds
    else
      v << QVariant::fromValue(x).toString();
  };
  add(s.MailDir); add(s.PagerService); add(s.MaxUpdate); add(s.Danger1Delay); add(s.SysObj);
  add(s.SysTimeout); add(s.ModemTimeout); add(s.ArrivalCrew); add(s.PanelView); add(s.ResetDanger);
  add(s.Danger1DelayOn); add(s.ChildAutotest); add(s.NoConnectionCard); add(s.MwOut); add(s.ShowInactiveMsg);
  add(s.ReadLogCommon); add(s.ReadLogExternal); add(s.ReadLogFiles); add(s.CardForAll); add(s.SoundScard);
  add(s.SoundDynamic); add(s.Reserve); add(s.ColorDisabled); add(s.ColorInactive); add(s.ColorActive);
  add(s.ColorDanger); add(s.ColorSMSOnly); add(s.DevicePort); add(s.ReceiverType); add(s.VirtaStartCode);
  add(s.PrnPort); add(s.PrintLog); add(s.LogType); add(s.PhonePort); add(s.InSMS); add(s.AnsZentarCalls);
  add(s.WaitForAnswer); add(s.StoringTime); add(s.CardWidth); add(s.CardHeight); add(s.ShowSC); add(s.RetrEMail);
  add(s.RetrmailPeriod); add(s.ContactIdPort); add(s.ServerEnabled); add(s.ServerName); add(s.ServerPort);
  add(s.ReconnectTime); add(s.Password_Srv); add(s.AutoTestObject); add(s.NetTestPeriod); add(s.NetTestOn);
  add(s.USBRecN); add(s.NetBufferSize); add(s.DirCallPort); add(s.USSD);
  return v;
}

TEST_F(SettingsStore, EmptyTableGivesEveryDefault) {
  Connect();
  Settings().MailDir = "changed";
  Settings().LogType = 3;
  ReadParams(*dm);
  EXPECT_EQ(fields(Settings()), fields(TSettings{}));
  EXPECT_EQ(fields(TSettings{}).size(), kParamCount);
}

TEST_F(SettingsStore, BadTextsGiveDefaults) {
  Connect();
  const char* rows[][2] = {
      {"3", "25:00:00"},   // time out of range
      {"5", "12a"},        // integer with a letter
      {"10", "yes"},       // boolean other than "1" reads as false
      {"16", "1"},
      {"22", ""},          // empty integer
      {"50", "abc"},       // autotest object not a number: "0", 70 s, off
      {"51", "15"},
      {"52", "1"},
      {"6", "0:20:00"},
  };
  for (auto& r : rows) Exec(QStringLiteral("insert into paramvalues values (%1, '%2')").arg(r[0], r[1]));
  ReadParams(*dm);
  const TSettings d;
  EXPECT_DOUBLE_EQ(Settings().MaxUpdate, d.MaxUpdate);
  EXPECT_EQ(Settings().SysObj, 0);
  EXPECT_FALSE(Settings().ResetDanger);
  EXPECT_TRUE(Settings().ReadLogCommon);
  EXPECT_EQ(Settings().Reserve, 5);
  EXPECT_EQ(Settings().AutoTestObject, "0");
  EXPECT_EQ(Settings().NetTestPeriod, 70);
  EXPECT_FALSE(Settings().NetTestOn);
  EXPECT_DOUBLE_EQ(Settings().SysTimeout, 20 * dt::kMinute);
}

TEST_F(SettingsStore, WriteParamsStoresExactly56RowsAndReadsBack) {
  Connect();
  Exec("insert into paramvalues values (99, 'stale')");
  TSettings& s = Settings();
  s.MailDir = QStringLiteral("/почта");
  s.MaxUpdate = 10 * dt::kMinute;
  s.Danger1Delay = dt::encodeTime(1, 2, 3);
  s.LogType = 3;
  s.ColorDisabled = -16777201;
  s.DevicePort = "/dev/ttyUSB0";
  s.NetTestPeriod = 125;
  s.AutoTestObject = "1001";
  s.USSD = "*102#";
  const QStringList written = fields(s);
  ASSERT_TRUE(WriteParams(*dm));
  EXPECT_EQ(Count("select count(*) from paramvalues"), 56);
  EXPECT_EQ(Count("select count(distinct paramid) from paramvalues"), 56);
  EXPECT_EQ(Count("select count(*) from paramvalues where paramid = 3 and paramvalue = '0:10:00'"), 1);
  Settings() = TSettings{};
  ReadParams(*dm);
  EXPECT_EQ(fields(Settings()), written);
}

TEST_F(SettingsStore, OwnListeningSideFromTheIniFileLeavesTheSharedOneStored) {
  Connect();
  Settings().ServerName = "10.0.0.1";
  Settings().ServerPort = "10047";
  ASSERT_TRUE(WriteParams(*dm));
  struct Case {
    QString localName, localPort;
    QString name, port;  // in force for this console
  } cases[] = {
      {"", "", "10.0.0.1", "10047"},
      {"127.0.0.1", "", "127.0.0.1", "10047"},
      {"", "10048", "10.0.0.1", "10048"},
      {"127.0.0.1", "10048", "127.0.0.1", "10048"},
  };
  for (const Case& c : cases) {
    Settings() = TSettings{};
    Settings().LocalServerName = c.localName;
    Settings().LocalServerPort = c.localPort;
    ReadParams(*dm);
    EXPECT_EQ(Settings().ServerName, c.name);
    EXPECT_EQ(Settings().ServerPort, c.port);
    ASSERT_TRUE(WriteParams(*dm));
    EXPECT_EQ(Count("select count(*) from paramvalues where paramid = 46 and paramvalue = '10.0.0.1'"), 1);
    EXPECT_EQ(Count("select count(*) from paramvalues where paramid = 47 and paramvalue = '10047'"), 1);
  }
}

TEST_F(SettingsStore, AFailedWriteLeavesTheOldRows) {
  Connect();
  ASSERT_TRUE(WriteParams(*dm));
  Settings().USSD = QString(300, u'9');  // longer than the column: the insert of row 56 fails
  EXPECT_FALSE(WriteParams(*dm));
  EXPECT_EQ(Count("select count(*) from paramvalues"), 56);
  ASSERT_FALSE(logged.isEmpty());
  EXPECT_TRUE(logged.last().startsWith("WriteParams except "));
}

TEST(ParamTime, StoredForm) {
  EXPECT_EQ(ParamTimeText(10 * dt::kMinute), "0:10:00");
  EXPECT_EQ(ParamTimeText(dt::kHour), "1:00:00");
  EXPECT_EQ(ParamTimeText(dt::encodeTime(23, 59, 59)), "23:59:59");
}

TEST(IniFile, KeepsLayoutCodePageAndReadsFlags) {
  QTemporaryDir dir;
  const QString file = dir.filePath("sirtan.ini");
  const QString original = QStringLiteral(
      "; настройки пульта\r\n[Database]\r\nExtLogFile=d:\\журналы\\Log.gdb\r\n\r\n"
      "[Zentar_Device]\r\nDeviceType=2\r\n\r\n[Sirtan_Speed]\r\ncomportspeed = 5\r\n");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ToWin1251(original));
  }
  TIniFile ini(file);
  TSettings settings;
  auto Settings = [&]() -> TSettings& { return settings; };
  ReadIniSettings(ini, Settings());
  EXPECT_EQ(Settings().ExtLogFile, QStringLiteral("d:\\журналы\\Log.gdb"));
  EXPECT_FALSE(Settings().UseModem);   // only 1 means on
  EXPECT_TRUE(Settings().Multiplexor); // any non-zero
  EXPECT_EQ(Settings().DbPassword, "brookvane");
  EXPECT_EQ(Settings().DefaultChiefPassword, "qxj");

  Settings().UseModem = true;
  Settings().Multiplexor = false;
  WriteIniSettings(ini, Settings());
  ASSERT_TRUE(ini.Save());
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QString expected = original;
  expected.replace("DeviceType=2", "DeviceType=1").replace("comportspeed = 5", "comportspeed =0");
  EXPECT_EQ(FromWin1251(f.readAll()), expected);
}

TEST(IniFile, MissingFileAndNewSections) {
  QTemporaryDir dir;
  TIniFile ini(dir.filePath("sirtan.ini"));
  EXPECT_EQ(ini.ReadInteger("Zentar_Device", "DeviceType", 7), 7);
  ini.WriteInteger("Zentar_Device", "DeviceType", 1);
  ini.WriteString("Database", "Password", "x");
  ini.WriteInteger("Zentar_Device", "Other", 3);
  ASSERT_TRUE(ini.Save());
  TIniFile again(dir.filePath("sirtan.ini"));
  EXPECT_EQ(again.ReadInteger("zentar_device", "devicetype", 0), 1);
  EXPECT_EQ(again.ReadInteger("Zentar_Device", "Other", 0), 3);
  EXPECT_EQ(again.ReadString("Database", "Password", ""), "x");
  EXPECT_EQ(again.ReadInteger("Database", "Password", -1), -1);  // not a number
}

}  // namespace

TEST(IniFile, DatabaseNameNetworkAndKeyWord) {
  QTemporaryDir dir;
  const QString file = dir.filePath("sirtan.ini");
  struct Case {
    QString text;
    QString database, peers, keyWord, serverName, serverPort;
  } cases[] = {
      {QString(), QString(), QString(), "Zebra_Lamp", QString(), QString()},
      {"[Database]\r\nDatabaseName= localhost/3050:/srv/sirtan/sirtan.gdb \r\n[Network]\r\n"
       "PeersWithoutPassword=10.0.0.5,10.0.0.6\r\nServerName= 127.0.0.1\r\nServerPort=10048\r\n"
       "[Transmitter]\r\nKeyWord=Открой\r\n",
       "localhost/3050:/srv/sirtan/sirtan.gdb", "10.0.0.5,10.0.0.6", "Открой", "127.0.0.1", "10048"},
  };
  for (const Case& c : cases) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(ToWin1251(c.text));
    f.close();
    TIniFile ini(file);
    TSettings settings;
    ReadIniSettings(ini, settings);
    EXPECT_EQ(settings.DatabaseName, c.database);
    EXPECT_EQ(settings.PeersWithoutPassword, c.peers);
    EXPECT_EQ(settings.TransmitterKeyWord, c.keyWord);
    EXPECT_EQ(settings.LocalServerName, c.serverName);
    EXPECT_EQ(settings.LocalServerPort, c.serverPort);
  }
}

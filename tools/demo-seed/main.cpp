// sirtan-demo-seed: prepares a demo program folder for the console. A missing "sirtan.gdb" is
// created through the data module (schema and standard catalogue) and filled with three
// display pages, fifty armed cards with zones and opening windows, a firm and two operators.
// The demo map (demo-map.tif and the map sections of "sirtan.ini") places the objects and a
// patrol car that devsim's demo scenario drives around.
// Every run points the receiver port (DevicePort) at the given device.
//   sirtan-demo-seed --home DIR --port DEVICE [--virta START_CODE] [--gsm DEVICE]
//                    [--dircall DEVICE] [--maildir DIR]
// --virta also switches the sound-card decoder on (VirtaStartCode). --gsm puts the GSM modem
// on DEVICE (PhonePort) with received SMS and answered calls on; --dircall the direct-call
// modem (DirCallPort); --maildir the mail-drop folder (MailDir). The demo's first object then
// has an SMS recipient, a transmitter phone and a direct-call number for devsim's modem.
// --ip PORT switches IP alarm reception on (127.0.0.1, TCP and UDP on PORT) and, the first
// time, gives objects 1001..1004 accounts of the same numbers: 1001 and 1004 in clear (1004
// supervised every 120 s), 1002 with an AES-128 and 1003 with an AES-256 key, made at random
// and printed once ("ip 1002 key HEX") for devsim's transmitter.
#include <QCoreApplication>
#include <QDir>
#include <cstdio>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "comm/dc09/Dc09Cipher.h"
#include "comm/dc09/Dc09KeyVault.h"
#include "comm/dc09/Dc09Store.h"
#include "core/settings/Settings.h"
#include "data/settings/IniFile.h"
#include "data/db/MainData.h"
#include "data/settings/Params.h"
#include "platform/clock/DateTime.h"
#include "platform/paths/ProgramFolder.h"
#include "tools/demo-seed/DemoMap.h"
#include "platform/threads/ThreadHost.h"

namespace {

struct TDemoOperator {
  const char16_t* Surname;
  const char16_t* Name;
  const char16_t* Code;
};
constexpr TDemoOperator kOperators[] = {{u"Иванов", u"Иван", u"1111"}, {u"Петрова", u"Анна", u"2222"}};

const char16_t* const kKinds[] = {u"Магазин", u"Аптека", u"Склад", u"Офис", u"Квартира",
                                  u"Банк", u"Гараж", u"Школа", u"Кафе", u"Дача"};
const char16_t* const kStreets[] = {u"ул. Ленина", u"ул. Садовая", u"пр. Мира", u"ул. Лесная",
                                    u"ул. Заводская"};

void Seed(TMainDM& dm) {
  fb::Transaction& tx = dm.SelForUpdTransaction;
  const char16_t* pages[] = {u"Центр", u"Север", u"Юг"};
  for (int p = 0; p < 3; ++p) {
    fb::Query q(tx, QStringLiteral("insert into VPages (Id, Caption, IsActive) values (:Id, :Caption, 1)"));
    q.SetInt(QStringLiteral("Id"), p + 1).SetString(QStringLiteral("Caption"), QString::fromUtf16(pages[p]));
    q.Execute();
  }
  const int firm = dm.NewKey();
  {
    fb::Query q(tx, QStringLiteral("insert into Firms (Id, Name, Address, Inn) values (:Id, :Name, :Address, :Inn)"));
    q.SetInt(QStringLiteral("Id"), firm)
        .SetString(QStringLiteral("Name"), QStringLiteral("Охрана-Сервис"))
        .SetString(QStringLiteral("Address"), QStringLiteral("ул. Ленина, 1"))
        .SetString(QStringLiteral("Inn"), QStringLiteral("7700000000"));
    q.Execute();
  }
  for (int i = 0; i < 50; ++i) {
    const int id = dm.NewKey();
    const int code = 1001 + i;
    const QString name = QString::fromUtf16(kKinds[i % 10]) + QStringLiteral(" №") + QString::number(i / 10 + 1);
    fb::Query q(tx, QStringLiteral(
                        "insert into Objects (Id, Code, StartCode, ObjectNum, Name, Status, TimeOut, Address, "
                        "MainWay, Mol, Notes, ObjOwner, Firm_Id, RootCode, VPageId, MsgGroupId) values (:Id, :Code, "
                        "0, :Num, :Name, :Status, :TimeOut, :Address, :MainWay, :Mol, :Notes, :Owner, :Firm, 0, "
                        ":Page, 0)"));
    q.SetInt(QStringLiteral("Id"), id)
        .SetInt(QStringLiteral("Code"), code)
        .SetInt(QStringLiteral("Num"), i + 1)
        .SetString(QStringLiteral("Name"), name)
        // Most objects armed, every seventh disarmed.
        .SetInt(QStringLiteral("Status"), i % 7 == 6 ? 2 : 3)
        .SetDateTime(QStringLiteral("TimeOut"), 0)
        .SetString(QStringLiteral("Address"),
                   QString::fromUtf16(kStreets[i % 5]) + QStringLiteral(", д. ") + QString::number(i + 3))
        .SetString(QStringLiteral("MainWay"), QStringLiteral("Со стороны двора"))
        .SetString(QStringLiteral("Mol"), QStringLiteral("Сидоров П. П., тел. 55-12-%1").arg(10 + i))
        .SetString(QStringLiteral("Notes"), QStringLiteral("Ключи у охраны"))
        .SetString(QStringLiteral("Owner"), QStringLiteral("ООО «Объект %1»").arg(i + 1))
        .SetInt(QStringLiteral("Firm"), firm)
        .SetInt(QStringLiteral("Page"), i % 3 + 1);
    q.Execute();

    const char16_t* zones[] = {u"Вход", u"Склад", u"Окна"};
    for (int z = 0; z < 3; ++z) {
      fb::Query zq(tx, QStringLiteral("insert into Zones (Id, Object_Id, Name, ZoneActive, Status, Lock, Unlock) "
                                      "values (:Id, :Obj, :Name, 1, 0, :Lock, :Unlock)"));
      zq.SetInt(QStringLiteral("Id"), z + 1)
          .SetInt(QStringLiteral("Obj"), id)
          .SetString(QStringLiteral("Name"), QString::fromUtf16(zones[z]))
          .SetString(QStringLiteral("Lock"), QStringLiteral("Замыкание"))
          .SetString(QStringLiteral("Unlock"), QStringLiteral("Размыкание"));
      zq.Execute();
    }
    // Working days 8:00-20:00; the objects of the demo loop (1001..1004) are open all day.
    for (int day = 1; day <= 7; ++day) {
      const bool allDay = code <= 1004;
      if (!allDay && day > 5) continue;
      fb::Query oq(tx, QStringLiteral("insert into Openings (Object_Id, Day_Of_Week, Since, Till) "
                                      "values (:Obj, :Day, :Since, :Till)"));
      oq.SetInt(QStringLiteral("Obj"), id)
          .SetInt(QStringLiteral("Day"), day)
          .SetDateTime(QStringLiteral("Since"), allDay ? 0 : dt::encodeTime(8, 0, 0))
          .SetDateTime(QStringLiteral("Till"), allDay ? dt::encodeTime(23, 59, 59) : dt::encodeTime(20, 0, 0));
      oq.Execute();
    }
  }
  for (const TDemoOperator& o : kOperators) {
    fb::Query q(tx, QStringLiteral("insert into Operators (Id, Surname, Name, PswCode) values (:Id, :S, :N, :C)"));
    q.SetInt(QStringLiteral("Id"), dm.NewKey())
        .SetString(QStringLiteral("S"), QString::fromUtf16(o.Surname))
        .SetString(QStringLiteral("N"), QString::fromUtf16(o.Name))
        .SetString(QStringLiteral("C"), QString::fromUtf16(o.Code));
    q.Execute();
  }
  tx.Commit();
}

// The first object reachable through devsim's modem: SMS notices, SMS and calls of its
// transmitter (+71234567890), direct calls from 1234567890.
void SeedPhones(TMainDM& dm) {
  fb::Transaction& tx = dm.SelForUpdTransaction;
  fb::Query q(tx, QStringLiteral("update Objects set Smss = :Smss, Zentar_Phone = :Zentar, GSMObjNum = :Gsm, "
                                 "DirCallNmb = :Dir where Code = 1001"));
  q.SetString(QStringLiteral("Smss"), QStringLiteral("+79990000001"))
      .SetString(QStringLiteral("Zentar"), QStringLiteral("81234567890"))
      .SetString(QStringLiteral("Gsm"), QStringLiteral("1234567890"))
      .SetString(QStringLiteral("Dir"), QStringLiteral("1234567890"));
  q.Execute();
  tx.Commit();
}

// IP reception on the port, and the demo accounts when there are none yet.
bool SeedIp(TMainDM& dm, const QString& home, int port) {
  TIniFile ini(IniFilePath(home));
  ini.WriteString(QStringLiteral("IP"), QStringLiteral("Enabled"), QStringLiteral("1"));
  ini.WriteString(QStringLiteral("IP"), QStringLiteral("Address"), QStringLiteral("127.0.0.1"));
  ini.WriteInteger(QStringLiteral("IP"), QStringLiteral("TcpPort"), port);
  ini.WriteInteger(QStringLiteral("IP"), QStringLiteral("UdpPort"), port);
  if (!ini.Save()) {
    std::fprintf(stderr, "sirtan-demo-seed: cannot write %s\n", qPrintable(ini.Path()));
    return false;
  }
  TDc09KeyVault vault(FolderPath(home, TDc09KeyVault::KeyFileName()));
  TDc09Store store(dm, vault);
  std::vector<TDc09AccountRow> rows;
  if (!store.EnsureSchema().Ok() || !store.LoadRows(&rows).Ok()) return false;
  if (!rows.empty()) {
    std::printf("ip accounts kept\n");
    return true;
  }
  for (int code = 1001; code <= 1004; ++code) {
    TDc09AccountRow r;
    r.Account = QString::number(code);
    r.ObjCode = code;
    r.PollSeconds = code == 1004 ? 120 : 0;
    std::optional<std::string> key;
    if (code == 1002 || code == 1003) {
      key = std::string(code == 1002 ? 16 : 32, '\0');
      if (RAND_bytes(reinterpret_cast<unsigned char*>(key->data()), int(key->size())) != 1) return false;
    }
    const TEditorResult res = store.SaveRow(&r, key);
    if (!res.Ok()) {
      std::fprintf(stderr, "sirtan-demo-seed: account %d: %s\n", code, qPrintable(res.Error));
      return false;
    }
    if (key) {
      std::string hex = Dc09Hex(*key);
      std::printf("ip %d key %s\n", code, hex.c_str());
      OPENSSL_cleanse(hex.data(), hex.size());
      OPENSSL_cleanse(key->data(), key->size());
    } else
      std::printf("ip %d clear%s\n", code, code == 1004 ? " poll 120" : "");
  }
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: sirtan-demo-seed --home DIR --port DEVICE [--virta START_CODE] [--gsm DEVICE] "
               "[--dircall DEVICE] [--maildir DIR] [--ip PORT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString home, port, gsm, dirCall, mailDir;
  int virta = -1, ipPort = 0;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--home") && i + 1 < args.size())
      home = args[++i];
    else if (args[i] == QLatin1String("--port") && i + 1 < args.size())
      port = args[++i];
    else if (args[i] == QLatin1String("--virta") && i + 1 < args.size())
      virta = args[++i].toInt();
    else if (args[i] == QLatin1String("--gsm") && i + 1 < args.size())
      gsm = args[++i];
    else if (args[i] == QLatin1String("--dircall") && i + 1 < args.size())
      dirCall = args[++i];
    else if (args[i] == QLatin1String("--maildir") && i + 1 < args.size())
      mailDir = args[++i];
    else if (args[i] == QLatin1String("--ip") && i + 1 < args.size())
      ipPort = args[++i].toInt();
    else
      return Usage();
  }
  if (home.isEmpty() || port.isEmpty()) return Usage();
  if (!QDir().mkpath(home)) {
    std::fprintf(stderr, "sirtan-demo-seed: cannot make %s\n", qPrintable(home));
    return 1;
  }
  TSettings settings;
  TThreadHost threads;
  TMainDM dm(settings, QDir(home).absolutePath(), threads);
  try {
    dm.SetDatabaseNames();
    const bool created = dm.EnsureDatabaseFile();
    dm.InternalDatabase.Open();
    if (created) Seed(dm);
    // The receiver: a Sirtan receiver on the given device; cards grouped on display pages.
    ReadParams(dm);
    settings.DevicePort = port;
    settings.ReceiverType = 2;
    settings.PanelView = true;
    if (virta >= 0) settings.VirtaStartCode = virta;
    if (!gsm.isEmpty()) {
      settings.PhonePort = gsm;
      settings.InSMS = true;
      settings.AnsZentarCalls = true;
    }
    if (!dirCall.isEmpty()) settings.DirCallPort = dirCall;
    if (!mailDir.isEmpty()) {
      if (!QDir().mkpath(mailDir)) {
        std::fprintf(stderr, "sirtan-demo-seed: cannot make %s\n", qPrintable(mailDir));
        return 1;
      }
      settings.MailDir = mailDir;
    }
    if (!gsm.isEmpty() || !dirCall.isEmpty()) SeedPhones(dm);
    if (!WriteParams(dm)) {
      std::fprintf(stderr, "sirtan-demo-seed: the settings could not be written\n");
      return 1;
    }
    if (ipPort > 0 && !SeedIp(dm, QDir(home).absolutePath(), ipPort)) return 1;
    QString mapError;
    if (!PrepareDemoMap(dm, home, &mapError)) {
      std::fprintf(stderr, "sirtan-demo-seed: the demo map: %s\n", qPrintable(mapError));
      return 1;
    }
    dm.Disconnect();
    std::printf("%s %s\n", created ? "created" : "kept", qPrintable(dm.InternalDatabase.Name()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sirtan-demo-seed: %s\n", e.what());
    return 1;
  }
  return 0;
}

// Applying the two settings dialogs: the order of the steps, validation before anything, and the
// table written on a real database.
#include <algorithm>
#include <map>
#include <stdexcept>

#include "data/fb/Fb.h"
#include "data/settings/Params.h"
#include "tests/data/DataFixture.h"
#include "views/settings/ParamsApply.h"

namespace {

struct RecordingPorts : ISettingsPorts {
  QStringList calls;
  QString modemError, receiverError;
  int virtaResult = 0;
  bool virtaThrows = false;
  bool virtaOpen = true;
  bool writeOk = true;
  TMainDM* realWrite = nullptr;  // writes the table through this data module when set
  QString ModemPortInUse() const override { return "ttyUSB0"; }
  QString ReceiverPortInUse() const override { return "ttyS0"; }
  QString OpenModemPort(const QString& n) override { calls << "modem " + n; return modemError; }
  QString OpenReceiverPort(const QString& n) override { calls << "receiver " + n; return receiverError; }
  QString OpenContactIdPort(const QString& n) override { calls << "contactid " + n; return {}; }
  void SetPrinterPort(const QString& n) override { calls << "printer " + n; }
  void UpdateStatusBar() override { calls << "status"; }
  void SetReceiverType(int t) override { calls << QString("type %1").arg(t); }
  bool VirtaOpen() const override { return virtaOpen; }
  void CloseVirta() override { calls << "virta close"; }
  int OpenVirta(uint8_t code) override {
    calls << QString("virta open %1").arg(code);
    if (virtaThrows) throw std::runtime_error("no capture device");
    return virtaResult;
  }
  bool WriteParams() override {
    calls << "write";
    return realWrite ? ::WriteParams(*realWrite) : writeOk;
  }
  void ErrorBox(const QString& t) override { calls << "box " + t; }
  void MarkModemForReopen() override { calls << "reopen modem"; }
  void MarkReceiverForReopen() override { calls << "reopen receiver"; }
  bool WriteIni() override { calls << "ini"; return true; }
};

TEST(ParamsApply, StepsInOrderWithPortErrorsShown) {
  TSettings s;
  RecordingPorts ports;
  TParamsFields f = ParamsFieldsFrom(s, ports, 0);
  f.PhonePort = "ttyUSB1";
  f.DevicePort = "ttyS1";
  f.ContactIdPort = "ttyS2";
  f.PrnPort = "/dev/lp0";
  f.StartCodeEdited = true;
  f.VirtaStartCode = "300";  // out of range: refused before anything
  QString error;
  EXPECT_FALSE(ApplyParamsFields(f, s, ports, &error));
  EXPECT_TRUE(ports.calls.isEmpty());
  f.VirtaStartCode = "7";
  ports.modemError = "Порт ttyUSB1 не открыт";
  ASSERT_TRUE(ApplyParamsFields(f, s, ports, &error)) << error.toStdString();
  EXPECT_EQ(ports.calls, (QStringList{"modem ttyUSB1", "box Порт ttyUSB1 не открыт", "printer /dev/lp0",
                                      "receiver ttyS1", "contactid ttyS2", "status", "type 2", "virta close",
                                      "virta open 7", "write"}));
  EXPECT_EQ(s.VirtaStartCode, 7);
  EXPECT_EQ(s.DevicePort, "ttyS1");

  // The decoder's failures are shown and the rest still runs; an empty code closes it only.
  const struct {
    bool Throws;
    int Result;
    const char* Code;
    QStringList Tail;
  } virta[] = {
      {false, 3, "7", {"virta close", "virta open 7", "box Не удалось подключиться к звуковой карте", "write"}},
      {true, 0, "263", {}},  // 263 > 255 refused
      {true, 0, "7", {"virta close", "virta open 7", "box Не удалось подключиться к звуковой карте: no capture device", "write"}},
      {false, 0, "", {"virta close", "write"}},
  };
  for (const auto& v : virta) {
    ports.calls.clear();
    ports.modemError.clear();
    ports.virtaThrows = v.Throws;
    ports.virtaResult = v.Result;
    f.VirtaStartCode = v.Code;
    const bool ok = ApplyParamsFields(f, s, ports, &error);
    EXPECT_EQ(ok, !v.Tail.isEmpty()) << v.Code;
    EXPECT_EQ(ports.calls.mid(std::max<qsizetype>(0, ports.calls.size() - v.Tail.size())), v.Tail) << v.Code;
  }
  EXPECT_EQ(s.VirtaStartCode, -1);
}

TEST(ParamsApply, EveryFieldIsCheckedBeforeAnythingIsApplied) {
  const struct {
    const char* Name;
    void (*Spoil)(TParamsFields&);
  } cases[] = {
      {"wait", [](TParamsFields& f) { f.WaitForAnswer = "15c"; }},
      {"period", [](TParamsFields& f) { f.RetrmailPeriod = ""; }},
      {"period zero", [](TParamsFields& f) { f.RetrmailPeriod = "0"; }},
      {"sysobj", [](TParamsFields& f) { f.SysObj = "1o"; }},
      {"virta", [](TParamsFields& f) { f.StartCodeEdited = true; f.VirtaStartCode = "x"; }},
      {"reserve", [](TParamsFields& f) { f.Reserve = 31; }},
      {"usb", [](TParamsFields& f) { f.USBRecN = 11; }},
      {"log type", [](TParamsFields& f) { f.LogTypeItem = -1; }},
  };
  for (const auto& c : cases) {
    TSettings s;
    s.SoundDynamic = false;
    RecordingPorts ports;
    TParamsFields f = ParamsFieldsFrom(s, ports, 0);
    f.SoundDynamic = true;  // the first step would change this
    c.Spoil(f);
    QString error;
    EXPECT_FALSE(ApplyParamsFields(f, s, ports, &error)) << c.Name;
    EXPECT_FALSE(error.isEmpty()) << c.Name;
    EXPECT_FALSE(s.SoundDynamic) << c.Name;
    EXPECT_TRUE(ports.calls.isEmpty()) << c.Name;
  }
  // A virta text that was not edited is not looked at.
  TSettings s;
  RecordingPorts ports;
  TParamsFields f = ParamsFieldsFrom(s, ports, 0);
  f.VirtaStartCode = "x";
  QString error;
  EXPECT_TRUE(ApplyParamsFields(f, s, ports, &error)) << error.toStdString();
  EXPECT_FALSE(ports.calls.contains("virta close"));
}

TEST(ParamsApply, OpeningShowsTheRecordsValues) {
  TSettings s;
  s.ReceiverType = 7;
  s.LogType = 9;
  s.SysObj = 0;
  s.VirtaStartCode = -1;
  s.Danger1Delay = 0.01;
  s.CardForAll = false;
  RecordingPorts ports;
  const TParamsFields f = ParamsFieldsFrom(s, ports, 2);
  EXPECT_EQ(f.DeviceTypeItem, -1);
  EXPECT_EQ(f.LogTypeItem, 2);  // kept from before
  EXPECT_TRUE(f.SysObj.isEmpty());
  EXPECT_TRUE(f.VirtaStartCode.isEmpty());
  EXPECT_FALSE(f.Danger1Checked);
  EXPECT_EQ(f.Danger1Delay, 0);
  EXPECT_EQ(f.CardForAllItem, 1);
  EXPECT_EQ(f.PhonePort, "ttyUSB0");
  EXPECT_EQ(f.DevicePort, "ttyS0");
}

class SettingsTable : public DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    Connect();
  }
  std::map<int, QString> Rows() {
    std::map<int, QString> rows;
    fb::Transaction tx(dm->InternalDatabase, fb::TxMode::ReadCommitted);
    fb::Query q(tx, "select ParamId, ParamValue from paramvalues");
    for (q.Open(); !q.Eof(); q.Next()) rows[q.Field(0).AsInt()] = q.Field(1).AsString();
    return rows;
  }
};

TEST_F(SettingsTable, OkWritesAllRowsWithTheNewValues) {
  RecordingPorts ports;
  ports.realWrite = dm.get();
  Settings().ReceiverType = 7;
  TParamsFields f = ParamsFieldsFrom(Settings(), ports, 0);
  f.CardForAllItem = 1;  // "Только на тревожные"
  f.USSD = "*100#";
  f.Danger1Checked = true;
  f.Danger1Delay = 5 * dt::kMinute;
  QString error;
  ASSERT_TRUE(ApplyParamsFields(f, Settings(), ports, &error)) << error.toStdString();
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 56u);
  EXPECT_EQ(rows.begin()->first, 1);
  EXPECT_EQ(rows.rbegin()->first, 56);
  EXPECT_EQ(rows[19], "0");
  EXPECT_EQ(rows[29], "2");
  EXPECT_EQ(rows[4], "0:05:00");
  EXPECT_EQ(rows[11], "1");
  EXPECT_EQ(rows[56], "*100#");

  TViewParamsFields v = ViewParamsFieldsFrom(Settings());
  v.Colors[3] = 0x0000C0;
  v.CardWidth = 140;
  v.MwOut = 2;
  ASSERT_TRUE(ApplyViewParamsFields(v, Settings(), ports));
  rows = Rows();
  ASSERT_EQ(rows.size(), 56u);
  EXPECT_EQ(rows[26], QString::number(0x0000C0));
  EXPECT_EQ(rows[39], "140");
  EXPECT_EQ(rows[14], "2");
  EXPECT_EQ(rows[19], "0");  // the other dialog's values stay
}

TEST(ViewParams, DefaultsResetColoursAndSizeOnly) {
  TSettings s;
  s.ColorDanger = 1;
  s.CardWidth = 60;
  s.ShowSC = true;
  TViewParamsFields f = ViewParamsFieldsFrom(s);
  ResetViewParamsDefaults(f);
  EXPECT_EQ(f.Colors[3], 255);
  EXPECT_EQ(f.Colors[0], -16777201);
  EXPECT_EQ(f.CardWidth, 130);
  EXPECT_EQ(f.CardHeight, 35);
  EXPECT_TRUE(f.ShowSC);
  EXPECT_EQ(s.ColorDanger, 1);  // nothing applied until OK
}

TEST(CardSizeDrag, EdgesCursorsAndLimits) {
  using C = TCardSizeDrag::Cursor;
  TCardSizeDrag d(130, 35);
  const struct {
    int X, Y;
    C Cursor;
    int State;
  } hover[] = {{10, 10, C::Arrow, 0}, {127, 10, C::SizeHor, 1}, {10, 33, C::SizeVer, 1},
               {134, 39, C::SizeFDiag, 1}, {125, 10, C::Arrow, 0}, {135, 10, C::Arrow, 0}};
  for (const auto& h : hover) {
    EXPECT_EQ(d.MouseMove(h.X, h.Y), h.Cursor) << h.X << "," << h.Y;
    EXPECT_EQ(d.State(), h.State);
  }
  d.MouseDown(10, 10);  // not near an edge: no drag
  EXPECT_EQ(d.State(), 0);
  d.MouseMove(129, 34);
  d.MouseDown(129, 34);
  ASSERT_EQ(d.State(), 2);
  d.MouseMove(139, 40);
  EXPECT_EQ(d.Width(), 140);
  EXPECT_EQ(d.Height(), 41);
  d.MouseMove(500, 500);  // held at the largest size
  EXPECT_EQ(d.Width(), 150);
  EXPECT_EQ(d.Height(), 50);
  d.MouseMove(-500, -500);  // and at the smallest
  EXPECT_EQ(d.Width(), 35);
  EXPECT_EQ(d.Height(), 20);
  d.MouseUp();
  EXPECT_EQ(d.State(), 0);
  d.MouseMove(0, 0);
  EXPECT_EQ(d.Width(), 35);
}

}  // namespace

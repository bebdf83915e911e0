#pragma once
// The parameters dialog's values and their apply sequence, and the picture settings dialog's
// values with the card-size drag machine. Both end in WriteParams through ISettingsPorts.
#include <QString>
#include <array>

#include "core/settings/Settings.h"

// What applying settings acts on besides the settings record.
class ISettingsPorts {
 public:
  virtual ~ISettingsPorts() = default;
  virtual QString ModemPortInUse() const = 0;
  virtual QString ReceiverPortInUse() const = 0;
  // The opening routines: nothing when the name is the open port in use; an error text on failure.
  virtual QString OpenModemPort(const QString& name) = 0;
  virtual QString OpenReceiverPort(const QString& name) = 0;
  virtual QString OpenContactIdPort(const QString& name) = 0;
  virtual void SetPrinterPort(const QString& name) = 0;
  virtual void UpdateStatusBar() = 0;
  virtual void SetReceiverType(int type) = 0;  // takes a value outside 1..3 as 2
  virtual bool VirtaOpen() const = 0;
  virtual void CloseVirta() = 0;
  // 0 on success; may throw std::exception.
  virtual int OpenVirta(uint8_t startCode) = 0;
  // Stores the whole record (the 56 rows); false when the database refused.
  virtual bool WriteParams() = 0;
  virtual void ErrorBox(const QString& text) = 0;
  // A flag of "sirtan.ini" changed: the port is closed and opened again at its next opening.
  virtual void MarkModemForReopen() {}
  virtual void MarkReceiverForReopen() {}
  // OK of the parameters dialog: "sirtan.ini" gets both integer keys from the flags.
  virtual bool WriteIni() = 0;
};

// The controls of "Параметры" as values.
struct TParamsFields {
  // "Общие"
  int CardForAllItem = 0;  // 0 "На все сообщения", 1 "Только на тревожные"
  bool ArrivalCrew = false, ResetDanger = true, SoundScard = true, SoundDynamic = true;
  bool Danger1Checked = false;
  double Danger1Delay = 0;
  int USBRecN = 0;
  // "GSM-модем"
  QString PhonePort, WaitForAnswer, DirCallPort, USSD;
  bool InSMS = false, AnsZentarCalls = false;
  double StoringTime = 0, ModemTimeout = 0;
  // "Отчеты"
  QString MailDir, PagerService, RetrEMail, RetrmailPeriod, PrnPort;
  bool PrintLog = false;
  // "Приемник"
  QString DevicePort, ContactIdPort, VirtaStartCode;
  int DeviceTypeItem = 1;  // -1: none selected
  bool StartCodeEdited = false;
  // "Контроль сообщений"
  double MaxUpdate = 0, SysTimeout = 0;
  QString SysObj;
  int Reserve = 5;
  bool ChildAutotest = true, NoConnectionCard = true;
  // "Журнал"
  int LogTypeItem = 0;
  bool ReadLogCommon = true, ReadLogExternal = false, ReadLogFiles = true;
};

constexpr int kMaxReserve = 30;
constexpr int kMaxUsbReceivers = 10;

// The dialog's opening: the fields from the record. previousLogTypeItem stays when LogType
// is outside 1..3; the receiver type outside 1..3 selects nothing.
TParamsFields ParamsFieldsFrom(const TSettings& s, const ISettingsPorts& ports, int previousLogTypeItem);

// Every field checked before anything is applied: an empty text when all are good, else what
// is wrong with the first bad one.
QString ValidateParamsFields(const TParamsFields& f);

// OK: validates, then applies in the dialog's order and writes the table. False (nothing
// applied, nothing written) with the reason when a field is bad; false also when the table
// could not be written (the record then holds the new values).
bool ApplyParamsFields(const TParamsFields& f, TSettings& s, ISettingsPorts& ports, QString* error);

// ---- "Настройка изображения" --------------------------------------------------------------

constexpr int kMinCardWidth = 35, kMaxCardWidth = 150, kMinCardHeight = 20, kMaxCardHeight = 50;
constexpr int kDefaultCardWidth = 130, kDefaultCardHeight = 35;

struct TViewParamsFields {
  std::array<TColor, 5> Colors{};  // Disabled, Inactive, Active, Danger, SMSOnly
  bool PanelView = false, ShowInactiveMsg = true, ShowSC = false;
  int MwOut = 0;
  int CardWidth = kDefaultCardWidth, CardHeight = kDefaultCardHeight;
};
TViewParamsFields ViewParamsFieldsFrom(const TSettings& s);
// "По умолчанию": the five default colours and 130 x 35; nothing else.
void ResetViewParamsDefaults(TViewParamsFields& f);
// OK: into the record, then WriteParams; false when the table could not be written.
bool ApplyViewParamsFields(const TViewParamsFields& f, TSettings& s, ISettingsPorts& ports);

// Resizing the card-size panel with the mouse: 0 idle, 1 near an edge, 2 dragging.
class TCardSizeDrag {
 public:
  enum class Cursor { Arrow, SizeHor, SizeVer, SizeFDiag };
  TCardSizeDrag(int width, int height) : width_(width), height_(height) {}
  // Positions are inside the panel.
  Cursor MouseMove(int x, int y);
  void MouseDown(int x, int y);
  void MouseUp() { state_ = 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int State() const { return state_; }
  void SetSize(int width, int height) {
    width_ = width;
    height_ = height;
  }

 private:
  int width_, height_;
  int state_ = 0;
  int lastX_ = 0, lastY_ = 0;
};

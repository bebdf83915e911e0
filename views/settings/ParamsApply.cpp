/*
 * Converts between the TSettings record and the dialogs' field values. ParamsFieldsFrom maps the
 * record to fields: flags to combo items, numbers to text, and 1..3 types to 0..2 indices.
 * ValidateParamsFields checks every field before ApplyParamsFields copies them back, reopens ports
 * through ISettingsPorts and ends with WriteParams. The picture-settings functions do the same
 * with clamped card sizes. TCardSizeDrag tracks the mouse-resize of the card panel through states
 * 0, 1 and 2.
 */
#include "views/settings/ParamsApply.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Trims first. *v is written even on failure, where toInt gives 0.
bool ToInt(const QString& text, int32_t* v) {
  bool ok = false;
  *v = text.trimmed().toInt(&ok);
  return ok;
}

QString NotAnInteger(const QString& field, const QString& text) {
  return QStringLiteral("%1: '%2' не является целым числом").arg(field, text);
}

}  // namespace

TParamsFields ParamsFieldsFrom(const TSettings& s, const ISettingsPorts& ports, int previousLogTypeItem) {
  TParamsFields f;
  // Item 0 means CardForAll is true; ApplyParamsFields reverses this with == 0.
  f.CardForAllItem = s.CardForAll ? 0 : 1;
  f.ArrivalCrew = s.ArrivalCrew;
  f.ResetDanger = s.ResetDanger;
  f.SoundScard = s.SoundScard;
  f.SoundDynamic = s.SoundDynamic;
  f.Danger1Checked = s.Danger1DelayOn;
  // Shown as 0 when off. On apply, an unchecked box leaves the record's delay unchanged.
  f.Danger1Delay = s.Danger1DelayOn ? s.Danger1Delay : 0;
  f.USBRecN = s.USBRecN;
  f.PhonePort = ports.ModemPortInUse();
  f.WaitForAnswer = QString::number(s.WaitForAnswer);
  f.DirCallPort = s.DirCallPort;
  f.USSD = s.USSD;
  f.InSMS = s.InSMS;
  f.AnsZentarCalls = s.AnsZentarCalls;
  f.StoringTime = s.StoringTime;
  f.ModemTimeout = s.ModemTimeout;
  f.MailDir = s.MailDir;
  f.PagerService = s.PagerService;
  f.RetrEMail = s.RetrEMail;
  f.RetrmailPeriod = QString::number(s.RetrmailPeriod);
  f.PrnPort = s.PrnPort;
  f.PrintLog = s.PrintLog;
  f.DevicePort = ports.ReceiverPortInUse();
  f.ContactIdPort = s.ContactIdPort;
  // A negative code shows as empty text, and on apply empty text goes back to -1.
  f.VirtaStartCode = s.VirtaStartCode < 0 ? QString() : QString::number(s.VirtaStartCode);
  // ReceiverType 2 selects item 1; 0 or 4 gives -1, so nothing is selected.
  f.DeviceTypeItem = s.ReceiverType >= 1 && s.ReceiverType <= 3 ? s.ReceiverType - 1 : -1;
  f.MaxUpdate = s.MaxUpdate;
  f.SysTimeout = s.SysTimeout;
  // 0 shows as empty, and on apply empty is stored as 0.
  f.SysObj = s.SysObj == 0 ? QString() : QString::number(s.SysObj);
  f.Reserve = s.Reserve;
  f.ChildAutotest = s.ChildAutotest;
  f.NoConnectionCard = s.NoConnectionCard;
  f.LogTypeItem = s.LogType >= 1 && s.LogType <= 3 ? s.LogType - 1 : previousLogTypeItem;
  f.ReadLogCommon = s.ReadLogCommon;
  f.ReadLogExternal = s.ReadLogExternal;
  f.ReadLogFiles = s.ReadLogFiles;
  return f;
}

// The checks run in this order, so the first bad field's message wins. v is reused by each integer
// check.
QString ValidateParamsFields(const TParamsFields& f) {
  int32_t v = 0;
  if (!ToInt(f.WaitForAnswer, &v))
    return NotAnInteger(QStringLiteral("Ждать подтверждения об отправке SMS-сообщения (сек)"), f.WaitForAnswer);
  if (v < 0) return QStringLiteral("Время ожидания подтверждения SMS не может быть отрицательным");
  if (!ToInt(f.RetrmailPeriod, &v))
    return NotAnInteger(QStringLiteral("Период отправки (сек)"), f.RetrmailPeriod);
  if (v <= 0) return QStringLiteral("Период отправки должен быть больше нуля");
  // Checked only when the user edited it. Empty is allowed and means -1, and values above 255 are
  // rejected.
  if (f.StartCodeEdited && !f.VirtaStartCode.trimmed().isEmpty()) {
    if (!ToInt(f.VirtaStartCode, &v)) return NotAnInteger(QStringLiteral("Стартовый код СиртанС"), f.VirtaStartCode);
    if (v > 255) return QStringLiteral("Стартовый код СиртанС должен быть от 0 до 255");
  }
  if (!f.SysObj.trimmed().isEmpty() && !ToInt(f.SysObj, &v))
    return NotAnInteger(QStringLiteral("Код объекта"), f.SysObj);
  if (f.Reserve < 0 || f.Reserve > kMaxReserve)
    return QStringLiteral("Дополнительный таймаут должен быть от 0 до %1 %").arg(kMaxReserve);
  if (f.USBRecN < 0 || f.USBRecN > kMaxUsbReceivers)
    return QStringLiteral("USB-приемников может быть от 0 до %1").arg(kMaxUsbReceivers);
  // Must be 0..2, because the record stores item + 1.
  if (f.LogTypeItem < 0 || f.LogTypeItem > 2) return QStringLiteral("Не выбрано, где сохранять сообщения");
  // Each time must lie in [0, 1). The negated form also rejects NaN, since every comparison with
  // NaN is false.
  for (double t : {f.MaxUpdate, f.SysTimeout, f.ModemTimeout, f.StoringTime, f.Danger1Delay})
    if (!(t >= 0 && t < 1)) return QStringLiteral("Время должно быть временем суток");
  return {};
}

// Validation comes first, so a bad field changes nothing. Port-opening errors are shown through
// ErrorBox without stopping. Only a failed WriteParams returns false after the record has changed.
bool ApplyParamsFields(const TParamsFields& f, TSettings& s, ISettingsPorts& ports, QString* error) {
  const QString bad = ValidateParamsFields(f);
  if (!bad.isEmpty()) {
    if (error) *error = bad;
    return false;
  }
  s.SoundDynamic = f.SoundDynamic;
  s.SoundScard = f.SoundScard;
  s.CardForAll = f.CardForAllItem == 0;
  s.ArrivalCrew = f.ArrivalCrew;
  s.ResetDanger = f.ResetDanger;
  s.ModemTimeout = f.ModemTimeout;
  if (f.Danger1Checked) {
    s.Danger1DelayOn = true;
    s.Danger1Delay = f.Danger1Delay;
  } else {
    s.Danger1DelayOn = false;
  }
  s.PhonePort = f.PhonePort;
  if (const QString e = ports.OpenModemPort(f.PhonePort); !e.isEmpty()) ports.ErrorBox(e);
  // No check is needed here; ValidateParamsFields already proved the text parses.
  s.WaitForAnswer = f.WaitForAnswer.trimmed().toInt();
  s.InSMS = f.InSMS;
  s.AnsZentarCalls = f.AnsZentarCalls;
  s.StoringTime = f.StoringTime;
  s.MailDir = f.MailDir;
  s.PagerService = f.PagerService;
  s.PrintLog = f.PrintLog;
  ports.SetPrinterPort(f.PrnPort);
  s.RetrEMail = f.RetrEMail;
  s.RetrmailPeriod = f.RetrmailPeriod.trimmed().toInt();
  s.DevicePort = f.DevicePort;
  if (const QString e = ports.OpenReceiverPort(f.DevicePort); !e.isEmpty()) ports.ErrorBox(e);
  s.ContactIdPort = f.ContactIdPort;
  if (const QString e = ports.OpenContactIdPort(f.ContactIdPort); !e.isEmpty()) ports.ErrorBox(e);
  ports.UpdateStatusBar();
  const int type = f.DeviceTypeItem + 1;
  // A -1 item gives type 0, which is stored as 2. Items 0..2 give 1..3.
  s.ReceiverType = type >= 1 && type <= 3 ? type : 2;
  ports.SetReceiverType(s.ReceiverType);
  // Only an edited start code touches the sound-card link. An open link is closed first and then
  // reopened with the new code; empty text stores -1 and leaves it closed.
  if (f.StartCodeEdited) {
    if (ports.VirtaOpen()) ports.CloseVirta();
    s.VirtaStartCode = f.VirtaStartCode.trimmed().isEmpty() ? -1 : f.VirtaStartCode.trimmed().toInt();
    if (s.VirtaStartCode >= 0) {
      try {
        // The & 0xFF keeps the cast in range, since validation has already capped the value at
        // 255.
        if (ports.OpenVirta(static_cast<uint8_t>(s.VirtaStartCode & 0xFF)) != 0)
          ports.ErrorBox(QStringLiteral("Не удалось подключиться к звуковой карте"));
      } catch (const std::exception& e) {
        ports.ErrorBox(QStringLiteral("Не удалось подключиться к звуковой карте: ") + QString::fromUtf8(e.what()));
      }
    }
  }
  s.Reserve = f.Reserve;
  s.MaxUpdate = f.MaxUpdate;
  s.SysTimeout = f.SysTimeout;
  s.SysObj = f.SysObj.trimmed().isEmpty() ? 0 : f.SysObj.trimmed().toInt();
  s.ChildAutotest = f.ChildAutotest;
  s.NoConnectionCard = f.NoConnectionCard;
  // Items 0..2 become LogType 1..3.
  s.LogType = f.LogTypeItem + 1;
  s.ReadLogCommon = f.ReadLogCommon;
  s.ReadLogExternal = f.ReadLogExternal;
  s.ReadLogFiles = f.ReadLogFiles;
  s.USBRecN = f.USBRecN;
  s.DirCallPort = f.DirCallPort;
  s.USSD = f.USSD;
  // Written last, so on failure the record already holds every new value.
  if (!ports.WriteParams()) {
    if (error) *error = QStringLiteral("Не удалось сохранить параметры в базе данных");
    return false;
  }
  return true;
}

TViewParamsFields ViewParamsFieldsFrom(const TSettings& s) {
  TViewParamsFields f;
  f.Colors = {s.ColorDisabled, s.ColorInactive, s.ColorActive, s.ColorDanger, s.ColorSMSOnly};
  f.PanelView = s.PanelView;
  f.ShowInactiveMsg = s.ShowInactiveMsg;
  f.ShowSC = s.ShowSC;
  f.MwOut = s.MwOut;
  f.CardWidth = s.CardWidth;
  f.CardHeight = s.CardHeight;
  return f;
}

// Only the five colours, taken from a default-constructed TSettings, and the size are reset; the
// other fields keep their values.
void ResetViewParamsDefaults(TViewParamsFields& f) {
  const TSettings d;
  f.Colors = {d.ColorDisabled, d.ColorInactive, d.ColorActive, d.ColorDanger, d.ColorSMSOnly};
  f.CardWidth = kDefaultCardWidth;
  f.CardHeight = kDefaultCardHeight;
}

// Sizes are clamped, not rejected: a width of 200 becomes 150, and 10 becomes 35.
bool ApplyViewParamsFields(const TViewParamsFields& f, TSettings& s, ISettingsPorts& ports) {
  s.ColorDisabled = f.Colors[0];
  s.ColorInactive = f.Colors[1];
  s.ColorActive = f.Colors[2];
  s.ColorDanger = f.Colors[3];
  s.ColorSMSOnly = f.Colors[4];
  s.PanelView = f.PanelView;
  s.ShowInactiveMsg = f.ShowInactiveMsg;
  s.MwOut = f.MwOut;
  s.CardWidth = std::clamp(f.CardWidth, kMinCardWidth, kMaxCardWidth);
  s.CardHeight = std::clamp(f.CardHeight, kMinCardHeight, kMaxCardHeight);
  s.ShowSC = f.ShowSC;
  return ports.WriteParams();
}

// While dragging (state 2) the size grows by the mouse delta since the last event and is clamped.
// Otherwise this is a hover test: within 5 pixels of x == width or y == height sets state 1. For
// example, with width 130 and x = 127, the cursor is SizeHor.
TCardSizeDrag::Cursor TCardSizeDrag::MouseMove(int x, int y) {
  if (state_ == 2) {
    width_ = std::clamp(width_ + (x - lastX_), kMinCardWidth, kMaxCardWidth);
    height_ = std::clamp(height_ + (y - lastY_), kMinCardHeight, kMaxCardHeight);
    // The last position updates even when the size is clamped, so the next delta counts from here.
    lastX_ = x;
    lastY_ = y;
    return Cursor::SizeFDiag;
  }
  const bool right = std::abs(width_ - x) < 5;
  const bool bottom = std::abs(height_ - y) < 5;
  state_ = right || bottom ? 1 : 0;
  if (right && bottom) return Cursor::SizeFDiag;
  if (right) return Cursor::SizeHor;
  if (bottom) return Cursor::SizeVer;
  return Cursor::Arrow;
}

// A drag starts only from hovering near an edge. The press point becomes the base for the deltas.
void TCardSizeDrag::MouseDown(int x, int y) {
  if (state_ != 1) return;
  lastX_ = x;
  lastY_ = y;
  state_ = 2;
}

#include "core/board/MessageList.h"

#include <utility>

TMessageList::TMessageList(Formatter format, Colorer color, Filter shown)
    : format_(std::move(format)), color_(std::move(color)), shown_(std::move(shown)) {}

bool TMessageList::Add(const TDeviceMsg& m, int* dropped) {
  if (dropped) *dropped = 0;
  if (shown_ && !shown_(m.MsgCode)) return false;
  AddLine(format_ ? format_(m) : QString(), color_ ? color_(m.MsgCode) : QColor(Qt::black),
          dropped);
  return true;
}

void TMessageList::AddLine(const QString& text, const QColor& color, int* dropped) {
  // A full list (500 lines) drops to 449 before the new line, so it never exceeds 500
  // and the 501st line leaves 450.
  int n = 0;
  if (int(lines_.size()) >= kMaxLines) {
    n = int(lines_.size()) - (kKeptLines - 1);
    lines_.erase(lines_.begin(), lines_.begin() + n);
  }
  if (dropped) *dropped = n;
  lines_.push_back({text, color});
}

#include "core/context/CoreContext.h"
#include "core/records/Classify.h"
#include "core/records/MsgLine.h"

TMessageList MakeMainMessageList(const TCoreContext& ctx) {
  return TMessageList(
      [&ctx](const TDeviceMsg& m) {
        return FormatMsgLine(ctx, m, false, ctx.Settings.MwOut, true, ctx.Settings.ShowSC);
      },
      [&ctx](int code) {
        return QColor::fromRgb(QRgb(0xFF000000u | MsgColorRgb(GetMsgColor(ctx.EventTypes, code))));
      },
      [](int code) { return IsShownCode(code); });
}

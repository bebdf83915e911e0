#pragma once
// The running message list below the cards: which events are shown, their lines and
// colours, and the trimming that keeps the list at most 500 lines long.
#include <QColor>
#include <QString>
#include <deque>
#include <functional>

#include "core/records/DeviceMsg.h"

class TCoreContext;

struct TMemoLine {
  QString Text;
  QColor Color;
};

class TMessageList {
 public:
  static constexpr int kMaxLines = 500;
  static constexpr int kKeptLines = 450;  // after trimming, the new line included

  // Line text and colour of an event; the defaults are set by the board from the records'
  // helpers (the main window's line style, settings MwOut and ShowSC).
  using Formatter = std::function<QString(const TDeviceMsg&)>;
  using Colorer = std::function<QColor(int msgCode)>;
  using Filter = std::function<bool(int msgCode)>;
  TMessageList(Formatter format, Colorer color, Filter shown);

  // Adds the event's line when its code is shown. Returns false when nothing was added;
  // otherwise *dropped tells how many of the oldest lines were removed first.
  bool Add(const TDeviceMsg& m, int* dropped = nullptr);
  // Adds a ready line (the list of the last run).
  void AddLine(const QString& text, const QColor& color, int* dropped = nullptr);

  const std::deque<TMemoLine>& Lines() const { return lines_; }
  void Clear() { lines_.clear(); }

 private:
  Formatter format_;
  Colorer color_;
  Filter shown_;
  std::deque<TMemoLine> lines_;
};

// The main window's list: FormatMsgLine in the list's style (settings MwOut and ShowSC, no
// coordinates), GetMsgColor, and IsShownCode (autotest 0 and system test 88 never appear).
// The context must outlive the list.
TMessageList MakeMainMessageList(const TCoreContext& ctx);

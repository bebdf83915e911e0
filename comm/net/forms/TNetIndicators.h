#pragma once
// The link indicators of the console network on the main window: Net0..Net7 (one per receiving
// console) and NetRec (the listening side), labels found by name under the window.
#include <QWidget>

#include "comm/net/NetConsoles.h"

namespace net {

class TNetIndicators {
 public:
  // Shows, colours and hints every indicator from the network's state; hides the unused ones.
  static void Paint(QWidget& window, const TNetConsoles& net);
  // The colour's name kept in the label's "state" property: "green", "red", "face" or "".
  static const char* StateName(TIndicatorColor c);
};

}  // namespace net

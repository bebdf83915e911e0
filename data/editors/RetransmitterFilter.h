#pragma once
// The retransmitter filter (RETRANSMITTERS): which retransmitter numbers are let through.
#include <QString>
#include <vector>

#include "data/editors/EditResult.h"

class TMainDM;

struct TRetransmitterRow {
  int32_t No = 0;
  bool Enabled = true;
};

class TRetransmitterFilter {
 public:
  explicit TRetransmitterFilter(TMainDM& dm) : dm_(dm) {}
  // Reads the rows by number; an empty table is first filled with numbers 0..255, all enabled
  // (a number without a row is let through anyway, so nothing changes for the console).
  TEditorResult Load(std::vector<TRetransmitterRow>* rows);
  TEditorResult SetEnabled(int32_t no, bool enabled);
  static QString StateText(bool enabled) { return enabled ? QStringLiteral("разрешён") : QStringLiteral("запрещён"); }

 private:
  TMainDM& dm_;
};

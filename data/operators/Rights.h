#pragma once
// The 19 operator rights: what the chief lets every operator do beyond the basic viewing
// operations. One list for all operators, stored in OPERCONTROLS (CTRLCODE 1..19,
// OPERENABLED = 1 granted, anything else not granted).
#include <QString>
#include <array>

namespace fb {
class Transaction;
}

inline constexpr int kRightCount = 19;

struct TOperControl {
  QString Caption;
  bool Enabled = false;
};

// Rights numbered 1..19 live at index 1..19; index 0 is unused.
using TOperControls = std::array<TOperControl, kRightCount + 1>;
using TRightFlags = std::array<bool, kRightCount + 1>;

// The caption of right n (1..19) as the rights editor shows it; empty outside 1..19.
QString RightCaption(int n);

// The rights as the console starts: captions set, nothing granted until LoadRights.
TOperControls MakeRights();
TRightFlags RightFlags(const TOperControls& rights);

// Sets the captions and reads the table: rows with CTRLCODE 1..19 set that right's flag,
// other rows are ignored, rights without a row stay not granted. Throws fb::Error.
void LoadRights(fb::Transaction& tx, TOperControls& rights);
// Replaces the table's rows by the 19 rights and commits. Throws fb::Error (the
// transaction is rolled back, so the stored rights stay as they were).
void SaveRights(fb::Transaction& tx, const TOperControls& rights);

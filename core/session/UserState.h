#pragma once
// Who works at the console now: nobody, an operator or the chief of the console (НПЦН).
// Held in the core context for the whole run (main thread); nobody is connected after start.
// The operator id goes into OperId of every logged user action.
#include <cstdint>

enum : int {
  kUserNobody = 0,
  kUserOperator = 1,
  kUserChief = 2,
};

// OperId of the chief's actions; 0 means nobody, above 0 an OPERATORS.ID.
inline constexpr int32_t kChiefOperId = -1;

struct TUserState {
  int UserKind = kUserNobody;  // 0 nobody, 1 operator, 2 chief
  int32_t OperId = 0;          // -1 chief, 0 none, >0 operator

  bool Connected() const { return UserKind == kUserOperator || UserKind == kUserChief; }
  bool IsChief() const { return UserKind == kUserChief; }
};


#pragma once
// The event-type table for codes -11..300 and the code classifiers.
#include <QString>
#include <array>
#include <cstdint>

constexpr int kMinEventCode = -11;
constexpr int kMaxEventCode = 300;
constexpr int kEventTypeCount = kMaxEventCode - kMinEventCode + 1;  // 312

// Message types the program acts on.
enum : int32_t { kMsgTypeDisarming = -3, kMsgTypeArming = 3, kMsgTypeAlarm = 4 };

struct TEventType {
  QString Name;
  int32_t MsgType = 0;
  int32_t Zone = -1;
  bool Duplicate = false;
  bool EventActive = true;
};

class TEventTypes {
 public:
  // nullptr outside -11..300.
  TEventType* Find(int code) {
    return code < kMinEventCode || code > kMaxEventCode ? nullptr : &items_[code - kMinEventCode];
  }
  const TEventType* Find(int code) const {
    return const_cast<TEventTypes*>(this)->Find(code);
  }
  void Reset() { items_.fill(TEventType{}); }

 private:
  std::array<TEventType, kEventTypeCount> items_{};
};

#pragma once
// A small event catalogue and card set for the viewer and report tests.
#include "core/records/Card.h"
#include "core/records/DeviceMsg.h"
#include "core/records/EventTypes.h"
#include "platform/clock/DateTime.h"

namespace views_test {

constexpr int kArm = 10, kDisarm = 11, kAlarm = 12, kNote = 20, kTest = 0, kTest88 = 88;
constexpr int kLogin = -5, kAck = 262;

inline void LoadEventTypes(TEventTypes& types) {
  types.Reset();
  const struct {
    int Code;
    const char* Name;
    int Type;
  } rows[] = {{kTest, "Тест", 0},          {kArm, "Взят под охрану", 3},
              {kDisarm, "Снят с охраны", -3}, {kAlarm, "Тревога", 4},
              {kNote, "Вскрытие", 0},         {kTest88, "Автотест", 0},
              {255, "Позиция", 0},           {kLogin, "Вход пользователя", 0},
              {kAck, "Квитирование", 0}};
  for (const auto& r : rows) {
    TEventType* t = types.Find(r.Code);
    t->Name = QString::fromUtf8(r.Name);
    t->MsgType = r.Type;
  }
}

inline TDeviceMsg Msg(TDateTime when, int32_t obj, int32_t code) {
  TDeviceMsg m;
  m.MsgDate = when;
  m.ObjCode = obj;
  m.MsgCode = code;
  return m;
}

inline TCard Card(int32_t code, const char* name, int32_t startCode = 0) {
  TCard c;
  c.Code = code;
  c.StartCode = startCode;
  c.Name = QString::fromUtf8(name);
  return c;
}

}  // namespace views_test

#include "core/records/Classify.h"

#include "core/records/Catalogue.h"
#include "core/records/EventTypes.h"

int FindCard(const TCards& cards, int32_t objCode) { return FindCardScan(cards, objCode); }

int FindCardScan(const TCards& cards, int32_t objCode) {
  const int32_t air = objCode & 0xFFFF;
  const int32_t start = static_cast<int32_t>(static_cast<uint32_t>(objCode) >> 16);
  for (int i = static_cast<int>(cards.size()) - 1; i >= 0; --i)
    if (cards[i].Code == air && cards[i].StartCode == start) return i;
  for (int i = static_cast<int>(cards.size()) - 1; i >= 0; --i)
    if (cards[i].Code == air && (start == 0 || cards[i].StartCode == 0)) return i;
  return -1;
}

bool IsDeviceCode(int32_t code) { return code >= 0 && code <= 255; }

bool IsUserEvent(int32_t code) { return code < -2; }

int32_t GetMsgType(const TEventTypes& types, int32_t code) {
  const TEventType* t = types.Find(code);
  return t ? t->MsgType : 0;
}

bool IsEventActive(const TEventTypes& types, int32_t code) {
  if (!IsDeviceCode(code)) return true;
  return types.Find(code)->EventActive;
}

bool IsReportable(int32_t code) { return (code >= 1 && code <= 87) || (code >= 89 && code <= 254); }

bool IsShownCode(int32_t code) { return code != 0 && code != 88; }

bool RepeatAllowed(const TEventTypes& types, int32_t code) {
  const TEventType* t = types.Find(code);
  return t && t->Duplicate;
}

int32_t GetMsgZone(const TEventTypes& types, int32_t code) {
  const TEventType* t = types.Find(code);
  return t ? t->Zone : 0;
}

QString GetMsgName(const TEventTypes& types, int32_t code) {
  const TEventType* t = types.Find(code);
  return t ? t->Name : QString();
}

TMsgColor GetMsgColor(const TEventTypes& types, int32_t code) {
  switch (GetMsgType(types, code)) {
    case kMsgTypeArming:
    case kMsgTypeDisarming:
      return TMsgColor::Green;
    case kMsgTypeAlarm:
      return TMsgColor::Red;
    default:
      return TMsgColor::Black;
  }
}

uint32_t MsgColorRgb(TMsgColor color) {
  switch (color) {
    case TMsgColor::Green:
      return 0x008000;
    case TMsgColor::Red:
      return 0xFF0000;
    default:
      return 0x000000;
  }
}

void SetInternalEventTexts(TEventTypes& types) {
  static const struct {
    int code;
    const char* text;
  } kTexts[] = {
      {-1, "Программа запущена"},
      {-2, "Программа завершена"},
      {-3, "Пользователь присоединился"},
      {-4, "Пользователь отсоединился"},
      {-6, "Тревожная карточка обработана"},
      {-7, "Объект принят на ПЦН"},
      {-8, "Объект снят с ПЦН"},
      {-10, "Послано SMS-сообщение"},
      {-11, "Не удалось послать SMS-сообщение"},
      {261, "Тревожная карточка свернута"},
      {263, "Экипаж прибыл на объект"},
      {264, "Нет сообщений с объектов"},
      {265, "Нет сообщений с системного передатчика"},
      {266, "Несвоевременное вскрытие"},
      {267, "Нарушено подключение к GSM-модему"},
      {268, "Назначено тревожное состояние карточки"},
      {269, "Объект используется только для SMS"},
      {270, "Отменено использование только для SMS"},
      {271, "Установлена потеря питания"},
      {272, "Отменена потеря питания"},
      {273, "Нет связи с ПЦН"},
      {274, "Нарушено подключение к USB-приемнику"},
  };
  for (const auto& t : kTexts) types.Find(t.code)->Name = QString::fromUtf8(t.text);
}

bool GroupContains(const TMsgGroups& groups, int32_t groupId, int32_t code) {
  const TMsgGroup* group = nullptr;
  for (const TMsgGroup& g : groups)
    if (g.Id == groupId) group = &g;
  if (!group) return true;
  for (int32_t item : group->Items)
    if (item == code) return true;
  return false;
}

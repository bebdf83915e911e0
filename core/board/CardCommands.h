#pragma once
// The operator's card commands of the board's popup and menus, with their rules by card
// state and their fixed texts. State changes go through the processor's SetCardStatus
// (which stores and repaints); logged events carry the current operator.
#include <QString>

#include "core/board/CardSort.h"
#include "core/context/CoreContext.h"
#include "core/records/Card.h"

// Modal message boxes of the board (the window shows them; tests record them).
class TBoardDialogs {
 public:
  virtual ~TBoardDialogs() = default;
  virtual void Warning(const QString& text) = 0;
  virtual void Error(const QString& text) = 0;
  virtual bool ConfirmWarning(const QString& text) = 0;  // Yes/No
};

// What the commands need from the rest of the console.
class TCardCommandPorts {
 public:
  virtual ~TCardCommandPorts() = default;
  // Sets, stores and repaints a card's state (the event processor's SetCardStatus).
  virtual void SetCardStatus(int cardIndex, int status) = 0;
  // Writes an object log record with the operator and the object (LogOperatorEvent).
  virtual void LogOperatorEvent(int32_t operId, int32_t msgCode, int32_t objCode, TDateTime when) = 0;
  // Deletes the object's rows; false when the database refuses (a root card).
  virtual bool DeleteCardRecord(const TCard& card) { return false; }
  // Called before the card leaves Cards: free its panel, fix the map selection.
  virtual void CardRemoving(int cardIndex) {}
  // Rebuilds the board after sorting by the key (SortCards).
  virtual void SortCards(TCardSortKey key) {}
};

class TCardCommands {
 public:
  // Works on the context's cards; logged events carry its connected operator.
  TCardCommands(TCoreContext& ctx, TBoardDialogs& dialogs, TCardCommandPorts& ports)
      : ctx_(ctx), cards_(ctx.Cards), dialogs_(dialogs), ports_(ports) {}

  void AcceptOnConsole(int index, bool interactive);    // "Принять на ПЦН"
  void RemoveFromConsole(int index, bool interactive);  // "Снять с ПЦН"
  void SetDisarmed(int index);                          // "Снят с охраны": 2, event 260
  void SetArmed(int index);                             // "На Охране": 3, event 259
  void SetAlarm(int index);                             // "Тревога": 4, event 268
  void TogglePowerLost(int index);                      // Faults bit 1, events 271/272
  void ToggleBatteryLost(int index);                    // Faults bit 0, events 271/272
  void SetSmsOnly(int index);                           // event 269, state 5
  void UndoSmsOnly(int index);                          // event 270, state 1
  void DeleteCard(int index);
  // "Сбросить состояния объектов": every card in state 3 or 4 becomes disarmed; nothing logged.
  void ResetCardStatuses();

 private:
  bool Valid(int index) const { return index >= 0 && index < int(cards_.size()); }
  void Log(int32_t msgCode, int32_t objCode);
  bool StateCommandAllowed(const TCard& c);
  void ToggleFault(int index, int32_t bit);

  TCoreContext& ctx_;
  TCards& cards_;
  TBoardDialogs& dialogs_;
  TCardCommandPorts& ports_;
};

// Check marks and enabled items of the card popup when it opens.
struct TCardPopupState {
  bool PowerLostChecked = false;
  bool BatteryLostChecked = false;
  bool MapItemsVisible = false;
  bool ShowObjectEnabled = false;
  bool ShowObjectChecked = false;
  bool CoordinatesEnabled = false;  // "Ввести координаты", "Удалить координаты"
};
TCardPopupState CardPopupState(const TCard& card, bool mapEnabled, bool userConnected,
                               bool mapTrackMode, bool mapShowsCard);

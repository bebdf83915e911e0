#pragma once
// The card commands' connection to the event processor: states through SetCardStatus
// (stored and repainted), logged events through the processor's object log.
#include <functional>

#include "core/board/CardCommands.h"

class TEventProcessor;

class TProcessorCardPorts : public TCardCommandPorts {
 public:
  explicit TProcessorCardPorts(TEventProcessor& processor) : processor_(processor) {}
  void SetCardStatus(int cardIndex, int status) override;
  void LogOperatorEvent(int32_t operId, int32_t msgCode, int32_t objCode, TDateTime when) override;
  bool DeleteCardRecord(const TCard& card) override { return DeleteRecord && DeleteRecord(card); }
  void CardRemoving(int cardIndex) override { if (Removing) Removing(cardIndex); }
  void SortCards(TCardSortKey key) override { if (Sort) Sort(key); }

  // Filled by the window and by the card editor's issue.
  std::function<bool(const TCard&)> DeleteRecord;
  std::function<void(int)> Removing;
  std::function<void(TCardSortKey)> Sort;

 private:
  TEventProcessor& processor_;
};

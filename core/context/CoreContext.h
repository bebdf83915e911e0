#pragma once
// The console's state below the data layer: settings, cards with their index, the catalogues,
// who is connected, the object a click asked for and the position halves waiting for their
// partners. One object per console, owned by the console context in app/ and handed by
// reference to the logic that needs it; main thread only.
#include "core/records/Card.h"
#include "core/records/CardIndex.h"
#include "core/records/Catalogue.h"
#include "core/records/EventTypes.h"
#include "core/records/MsgTimes.h"
#include "core/session/PendingJournal.h"
#include "core/session/UserState.h"
#include "core/settings/Settings.h"

class TCoreContext {
 public:
  TCoreContext() = default;
  TCoreContext(const TCoreContext&) = delete;
  TCoreContext& operator=(const TCoreContext&) = delete;

  TSettings Settings;
  // The cards in the order of Code as loaded; indexed by the board panels' tag.
  TCards Cards;
  TEventTypes EventTypes;
  TOpers Opers;          // in Id order
  TVPages VPages;        // in Id order
  TMsgGroups MsgGroups;  // in the table's natural order
  TMsgTimeList MsgTimes;
  TUserState User;
  TPendingJournal PendingJournal;

  // The index of Cards by air code and RootCode. It notices by itself when the array is
  // replaced or resized; everything else calls CardsChanged(): a change of a card's Code,
  // StartCode or RootCode in place, a reordering, and a refill that may keep the storage
  // and the size (clear() and push_back, assignment of a list).
  const TCardIndex& CardsIndex() const;
  void CardsChanged() { indexDirty_ = true; }
  // FindCard over Cards through the index.
  int FindCard(int32_t objCode) const { return CardsIndex().Find(objCode); }

 private:
  mutable TCardIndex index_;
  mutable bool indexDirty_ = true;
};

#pragma once
// Ordering of the cards for the three "Выстроить карточки ..." commands.
#include "core/records/Card.h"

enum class TCardSortKey { Code, Name, ObjectNum };

// Sorts ascending by the key with a selection sort: for each position from the first,
// the first card with the smallest key among the rest is swapped into it. The order of
// cards with equal keys follows from that (FindCard prefers the later of equal codes).
// The caller tells the card index (TCoreContext::CardsChanged).
void SortCardsBy(TCards& cards, TCardSortKey key);

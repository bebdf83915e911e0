#include "core/context/CoreContext.h"

#include <QtGlobal>

const TCardIndex& TCoreContext::CardsIndex() const {
  if (indexDirty_ || !index_.BuiltFrom(Cards)) {
    index_.Build(Cards);
    indexDirty_ = false;
  }
#if !defined(NDEBUG) || defined(SIRTAN_CHECK_CARD_INDEX)
  // Checked builds verify every use: a missing CardsChanged() is reported and mended.
  else if (!index_.matches(Cards)) {
    qCritical("Cards changed in place without CardsChanged()");
    index_.build(Cards);
  }
#endif
  return index_;
}

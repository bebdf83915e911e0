#include "core/testviews/KeyWord.h"

bool TKeyWord::Feed(QChar c) {
  if (word_.isEmpty()) return false;
  if (typed_.size() < word_.size() && word_[typed_.size()] == c)
    typed_ += c;
  else
    typed_.clear();
  if (typed_ != word_) return false;
  typed_.clear();
  return true;
}

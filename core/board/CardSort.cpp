#include "core/board/CardSort.h"

#include <numeric>
#include <utility>

namespace {
// Runs the selection sort on a key array and returns the resulting order of indices,
// so the cards themselves are moved only once.
template <typename Key, typename Less>
std::vector<size_t> SelectionOrder(std::vector<Key> keys, Less less) {
  std::vector<size_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0);
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    size_t m = i;
    for (size_t j = i + 1; j < keys.size(); ++j)
      if (less(keys[j], keys[m])) m = j;
    if (m != i) {
      std::swap(keys[i], keys[m]);
      std::swap(order[i], order[m]);
    }
  }
  return order;
}
}  // namespace

void SortCardsBy(TCards& cards, TCardSortKey key) {
  std::vector<size_t> order;
  if (key == TCardSortKey::Name) {
    std::vector<QString> keys;
    keys.reserve(cards.size());
    for (const TCard& c : cards) keys.push_back(c.Name);
    order = SelectionOrder(std::move(keys), [](const QString& a, const QString& b) {
      return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
  } else {
    std::vector<int32_t> keys;
    keys.reserve(cards.size());
    for (const TCard& c : cards) keys.push_back(key == TCardSortKey::Code ? c.Code : c.ObjectNum);
    order = SelectionOrder(std::move(keys), [](int32_t a, int32_t b) { return a < b; });
  }
  TCards sorted;
  sorted.reserve(cards.size());
  for (size_t i : order) sorted.push_back(std::move(cards[i]));
  cards = std::move(sorted);
}

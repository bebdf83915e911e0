#pragma once
// Lookups over a card array by air code and by RootCode. Each answers exactly like the plain
// scan of the array it was built from; the console's index of its cards lives in its core context.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/records/Card.h"

class TCardIndex {
 public:
  TCardIndex() = default;
  explicit TCardIndex(const TCards& cards) { Build(cards); }

  void Build(const TCards& cards);
  // Built from this array in its present storage and size (in-place edits are not seen).
  bool BuiltFrom(const TCards& cards) const {
    return cards.data() == data_ && cards.size() == size_;
  }
  // Whether every entry still holds the keys of its card (a full check, for diagnostics).
  bool Matches(const TCards& cards) const;

  // FindCard: an exact start-code match beats a wildcard, the later of equal cards wins.
  int Find(int32_t objCode) const;
  // Indices of the cards with Code == code / RootCode == root, in array order.
  std::span<const int> WithCode(int32_t code) const { return Range(byCode_, code); }
  std::span<const int> WithRoot(int32_t root) const { return Range(byRoot_, root); }
  // The cards that share tests with a card of this Code and RootCode: with root != 0 those
  // whose Code or RootCode is root, and always those whose RootCode is code. Each once.
  template <typename Fn>
  void ForEachFamily(int32_t code, int32_t root, Fn&& fn) const;
  // The same set in array order.
  std::vector<int> Family(int32_t code, int32_t root) const;

 private:
  // Entries ordered by key, and for equal keys by card index; each distinct key once in
  // Keys, its entries at [Start[u], Start[u + 1]).
  struct TKeyList {
    std::vector<int32_t> Keys;
    std::vector<uint32_t> Start;
    std::vector<int> Index;
    std::vector<int32_t> Other;  // byCode_: StartCode of the card; byRoot_: its Code
  };
  // [first, last) of the key's entries.
  static std::pair<size_t, size_t> Bounds(const TKeyList& list, int32_t key);
  static std::span<const int> Range(const TKeyList& list, int32_t key) {
    const auto [lo, hi] = Bounds(list, key);
    return std::span<const int>(list.Index.data() + lo, hi - lo);
  }
  static void Fill(TKeyList& list, std::vector<std::pair<int32_t, int>>& pairs);

  TKeyList byCode_;
  TKeyList byRoot_;
  const TCard* data_ = nullptr;
  size_t size_ = 0;
};

template <typename Fn>
void TCardIndex::ForEachFamily(int32_t code, int32_t root, Fn&& fn) const {
  if (root != 0) {
    for (int k : WithCode(root)) fn(k);
    // RootCode == root; those whose Code is root came with the list above.
    const auto [lo, hi] = Bounds(byRoot_, root);
    for (size_t j = lo; j < hi; ++j)
      if (byRoot_.Other[j] != root) fn(byRoot_.Index[j]);
    if (code == root) return;  // RootCode == code is the list just walked
  }
  const auto [lo, hi] = Bounds(byRoot_, code);
  for (size_t j = lo; j < hi; ++j)
    if (root == 0 || byRoot_.Other[j] != root) fn(byRoot_.Index[j]);
}

#include "core/records/CardIndex.h"

#include <QtGlobal>
#include <algorithm>

void TCardIndex::Fill(TKeyList& list, std::vector<std::pair<int32_t, int>>& pairs) {
  std::sort(pairs.begin(), pairs.end());
  list.Keys.clear();
  list.Start.clear();
  list.Index.resize(pairs.size());
  for (size_t k = 0; k < pairs.size(); ++k) {
    if (k == 0 || pairs[k].first != pairs[k - 1].first) {
      list.Keys.push_back(pairs[k].first);
      list.Start.push_back(uint32_t(k));
    }
    list.Index[k] = pairs[k].second;
  }
  list.Start.push_back(uint32_t(pairs.size()));
}

void TCardIndex::Build(const TCards& cards) {
  std::vector<std::pair<int32_t, int>> pairs(cards.size());
  for (size_t i = 0; i < cards.size(); ++i) pairs[i] = {cards[i].Code, int(i)};
  Fill(byCode_, pairs);
  byCode_.Other.resize(pairs.size());
  for (size_t k = 0; k < pairs.size(); ++k) byCode_.Other[k] = cards[size_t(byCode_.Index[k])].StartCode;

  for (size_t i = 0; i < cards.size(); ++i) pairs[i] = {cards[i].RootCode, int(i)};
  Fill(byRoot_, pairs);
  byRoot_.Other.resize(pairs.size());
  for (size_t k = 0; k < pairs.size(); ++k) byRoot_.Other[k] = cards[size_t(byRoot_.Index[k])].Code;

  data_ = cards.data();
  size_ = cards.size();
}

bool TCardIndex::Matches(const TCards& cards) const {
  if (!BuiltFrom(cards)) return false;
  for (size_t u = 0; u < byCode_.Keys.size(); ++u)
    for (size_t k = byCode_.Start[u]; k < byCode_.Start[u + 1]; ++k) {
      const TCard& c = cards[size_t(byCode_.Index[k])];
      if (c.Code != byCode_.Keys[u] || c.StartCode != byCode_.Other[k]) return false;
    }
  for (size_t u = 0; u < byRoot_.Keys.size(); ++u)
    for (size_t k = byRoot_.Start[u]; k < byRoot_.Start[u + 1]; ++k) {
      const TCard& c = cards[size_t(byRoot_.Index[k])];
      if (c.RootCode != byRoot_.Keys[u] || c.Code != byRoot_.Other[k]) return false;
    }
  return true;
}

std::pair<size_t, size_t> TCardIndex::Bounds(const TKeyList& list, int32_t key) {
  // Lower bound without branches on the keys (conditional moves): every event looks its card
  // up here, and a searched code goes nowhere a branch predictor could learn.
  const int32_t* base = list.Keys.data();
  size_t n = list.Keys.size();
  if (n == 0) return {0, 0};
  while (n > 1) {
    const size_t half = n / 2;
    base = base[half] < key ? base + half : base;
    n -= half;
  }
  const size_t u = size_t(base - list.Keys.data()) + (*base < key);
  if (u == list.Keys.size() || list.Keys[u] != key) return {0, 0};
  return {list.Start[u], list.Start[u + 1]};
}

int TCardIndex::Find(int32_t objCode) const {
  const int32_t air = objCode & 0xFFFF;
  const int32_t start = static_cast<int32_t>(static_cast<uint32_t>(objCode) >> 16);
  const auto [lo, hi] = Bounds(byCode_, air);
  for (size_t j = hi; j > lo; --j)
    if (byCode_.Other[j - 1] == start) return byCode_.Index[j - 1];
  for (size_t j = hi; j > lo; --j)
    if (start == 0 || byCode_.Other[j - 1] == 0) return byCode_.Index[j - 1];
  return -1;
}

std::vector<int> TCardIndex::Family(int32_t code, int32_t root) const {
  std::vector<int> out;
  ForEachFamily(code, root, [&](int k) { out.push_back(k); });
  std::sort(out.begin(), out.end());
  return out;
}

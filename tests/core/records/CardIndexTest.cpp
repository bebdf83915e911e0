// The card index answers exactly like the plain scans: after a build, after CardsChanged(),
// and after the global array was replaced or resized.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/context/CoreContext.h"
#include "core/records/Card.h"
#include "core/records/CardIndex.h"
#include "core/records/Classify.h"
#include "tests/support/TestCoreState.h"

namespace {

TCard card(int32_t code, int32_t startCode, int32_t root) {
  TCard c;
  c.Code = code;
  c.StartCode = startCode;
  c.RootCode = root;
  return c;
}

// Duplicates, start codes beside wildcards, a family of three generations, a card that is its
// own root, air code 0, and codes outside the air-code range.
TCards mixedCards() {
  return {
      card(5, 1, 0),     card(5, 0, 0),    card(7, 2, 0),  card(5, 0, 0),   card(9, 4, 0),
      card(9, 4, 0),     card(10, 0, 0),   card(11, 0, 10), card(12, 3, 10), card(13, 0, 11),
      card(11, 0, 10),   card(14, 0, 13),  card(20, 0, 20), card(21, 0, 20), card(0, 0, 0),
      card(0, 7, 5),     card(70000, 0, 0), card(-3, 0, 70000), card(5, 0x8001, 9),
      card(30, 0, 99),   card(31, 0, 99),
  };
}

std::vector<int32_t> probeObjects(const TCards& cards) {
  std::vector<int32_t> out;
  for (int32_t air : {0, 1, 5, 7, 9, 11, 12, 13, 20, 30, 0xFFFF, 70000 & 0xFFFF})
    for (uint32_t start : {0u, 1u, 2u, 3u, 4u, 7u, 0x8001u, 0xFFFFu})
      out.push_back(static_cast<int32_t>((start << 16) | uint32_t(air)));
  for (const TCard& c : cards) out.push_back(static_cast<int32_t>((uint32_t(c.StartCode) << 16) | uint32_t(c.Code & 0xFFFF)));
  return out;
}

// The scan of step 16 of the processor: the cards that share tests with a card.
std::vector<int> familyScan(const TCards& cards, int32_t code, int32_t root) {
  std::vector<int> out;
  for (int i = 0; i < int(cards.size()); ++i) {
    const TCard& p = cards[size_t(i)];
    if ((root != 0 && (p.Code == root || p.RootCode == root)) || p.RootCode == code) out.push_back(i);
  }
  return out;
}

std::vector<int> childrenScan(const TCards& cards, int32_t code) {
  std::vector<int> out;
  for (int i = 0; i < int(cards.size()); ++i)
    if (cards[size_t(i)].RootCode == code) out.push_back(i);
  return out;
}

void expectSameAsScans(const TCards& cards, const TCardIndex& index) {
  for (int32_t obj : probeObjects(cards)) EXPECT_EQ(index.Find(obj), FindCardScan(cards, obj)) << std::hex << obj;
  std::vector<std::pair<int32_t, int32_t>> keys = {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {11, 20}, {99, 99},
                                                   {1, 99}, {13, 11}, {44, 0}};
  for (const TCard& c : cards) keys.push_back({c.Code, c.RootCode});
  for (const auto& [code, root] : keys) {
    EXPECT_EQ(index.Family(code, root), familyScan(cards, code, root)) << code << " " << root;
    int visits = 0;
    index.ForEachFamily(code, root, [&](int) { ++visits; });
    EXPECT_EQ(visits, int(familyScan(cards, code, root).size())) << "each card once: " << code << " " << root;
    const std::span<const int> children = index.WithRoot(code);
    EXPECT_EQ(std::vector<int>(children.begin(), children.end()), childrenScan(cards, code)) << code;
  }
}

class CardIndexTest : public ::testing::Test, public TTestCoreState {
 protected:
  const TCardIndex& CardsIndex() const { return ctx.CardsIndex(); }
};

TEST_F(CardIndexTest, AnswersLikeTheScans) {
  const TCards cards = mixedCards();
  expectSameAsScans(cards, TCardIndex(cards));
  expectSameAsScans(TCards{}, TCardIndex(TCards{}));
  // Spot checks of the rules themselves.
  const TCardIndex index(cards);
  EXPECT_EQ(index.Find((1 << 16) | 5), 0);  // exact start code beats later wildcards
  EXPECT_EQ(index.Find(5), 3);              // the later of equal cards
  EXPECT_EQ(index.Find(static_cast<int32_t>(0x80010005u)), 18);
  EXPECT_EQ(index.Find(70000), -1);         // beyond the air-code range
  EXPECT_EQ(index.Family(11, 10), (std::vector<int>{6, 7, 8, 9, 10}));
}

TEST_F(CardIndexTest, ContextCardsFollowChangesAndReplacement) {
  Cards = mixedCards();
  CardsChanged();
  expectSameAsScans(Cards, CardsIndex());

  // Keys changed in place, announced.
  Cards[1].StartCode = 6;
  Cards[3].Code = 12;
  Cards[7].RootCode = 0;
  Cards[13].RootCode = 14;
  CardsChanged();
  expectSameAsScans(Cards, CardsIndex());
  for (int32_t obj : probeObjects(Cards)) EXPECT_EQ(ctx.FindCard(obj), FindCardScan(Cards, obj));

  // Reordered in place, announced.
  std::reverse(Cards.begin(), Cards.end());
  CardsChanged();
  expectSameAsScans(Cards, CardsIndex());

  // Resized and replaced arrays are noticed without a call.
  Cards.push_back(card(5, 0, 11));
  expectSameAsScans(Cards, CardsIndex());
  Cards.erase(Cards.begin());
  expectSameAsScans(Cards, CardsIndex());
  TCards other = {card(40, 0, 0), card(41, 0, 40), card(40, 2, 0)};
  Cards = std::move(other);
  expectSameAsScans(Cards, CardsIndex());

  // A refill of the same storage and size needs the call.
  Cards.clear();
  for (int32_t code : {50, 51, 52}) Cards.push_back(card(code, 0, 50));
  CardsChanged();
  expectSameAsScans(Cards, CardsIndex());
  EXPECT_EQ(ctx.FindCard(51), 1);
}

}  // namespace

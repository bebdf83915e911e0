// The decoder core over generated audio: bins, the tone-to-key mapping, rejection of
// signals that are not keys, debouncing, and the interval reported with each key.
#include "keypulse/DtmfDecoder.h"
#include "tests/keypulse/ToneSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace keypulse {
namespace {

using testing::DecodeAll;
using testing::KeyString;
using testing::ToneSignal;

constexpr double kLevel = 40;  // per tone, of 127

TEST(DtmfBins, FastPathEqualsReferenceBitForBit) {
  std::mt19937 gen(7);
  std::vector<std::vector<uint8_t>> blocks;
  for (int i = 0; i < 20; ++i) {
    std::vector<uint8_t> b(kBlockSamples);
    for (auto& v : b) v = uint8_t(gen());
    blocks.push_back(b);
  }
  blocks.push_back(std::vector<uint8_t>(kBlockSamples, 255));
  const auto tones = ToneSignal(kBlockSamples).Key(0, kBlockSamples, '5', 60).Samples();
  blocks.push_back({tones.begin(), tones.begin() + kBlockSamples});
  for (const auto& b : blocks) {
    double fast[kBinCount], reference[kBinCount];
    BlockBins(b.data(), fast);
    ReferenceBins(b.data(), reference);
    for (int j = 0; j < kBinCount; ++j) ASSERT_EQ(fast[j], reference[j]) << "bin " << j;
  }
}

TEST(DtmfBins, ToneOnABinGivesItsAmplitudeThere) {
  // 1337.79 Hz lies exactly on bin 50; with phase 0 the measure is the amplitude itself.
  const auto s = ToneSignal(kBlockSamples).Tone(0, kBlockSamples, 50 * 8000.0 / 299, 50).Samples();
  double bins[kBinCount];
  BlockBins(s.data(), bins);
  EXPECT_NEAR(bins[50], 50, 0.5);
  EXPECT_NEAR(bins[0], 256, 0.5);  // the 128 offset: twice the mean in this measure
  EXPECT_LT(bins[49], 1);
  EXPECT_LT(bins[51], 1);
}

// Bins with a flat floor of 1 and one peak in each group.
std::vector<double> PeakBins(int low, int high) {
  std::vector<double> b(kBinCount, 1.0);
  if (low >= 0) b[low] = 10;
  if (high >= 0) b[high] = 10;
  return b;
}

struct MappingCase {
  int low, high;
  char symbol;
};

TEST(DtmfClassify, PeakBinsMapToRowsAndColumns) {
  // Bins 20..24 also lie in the reference band 5..24: a peak there never clears 2.1 x itself.
  const MappingCase cases[] = {
      {20, 45, ' '}, {22, 45, ' '}, {23, 45, ' '}, {24, 45, ' '}, {25, 45, '1'}, {26, 45, '1'}, {27, 45, '1'}, {28, 45, '4'},
      {30, 45, '4'}, {31, 45, '7'}, {33, 45, '7'}, {34, 45, '*'}, {36, 45, '*'}, {37, 45, ' '},
      {39, 45, ' '}, {26, 40, '1'}, {26, 47, '1'}, {26, 48, '2'}, {26, 52, '2'}, {26, 53, '3'},
      {26, 57, '3'}, {26, 58, 'A'}, {26, 62, 'A'}, {26, 63, 'A'}, {26, 64, 'A'}, {26, 65, ' '},
      {26, 70, ' '}, {29, 50, '5'}, {32, 55, '9'}, {35, 50, '0'}, {35, 55, '#'}, {35, 61, 'D'},
      {-1, 50, ' '}, {29, -1, ' '},
  };
  for (const MappingCase& c : cases) {
    const auto bins = PeakBins(c.low, c.high);
    EXPECT_EQ(ClassifyBins(bins.data()), c.symbol) << "low bin " << c.low << ", high bin " << c.high;
  }
}

struct ThresholdCase {
  const char* name;
  std::function<void(std::vector<double>&)> change;
  char symbol;
};

TEST(DtmfClassify, PeaksMustStandOutFromTheirGroupAndTheLowBand) {
  const ThresholdCase cases[] = {
      {"clean pair", [](auto&) {}, '5'},
      // Low group: floor 1 x 19 + peak p; p > 3 * mean needs p > 3 * (19 + p) / 20, p > 33.5.
      {"low peak not above 3x its group's mean", [](auto& b) { for (int j = 20; j <= 39; ++j) b[j] = 3; b[29] = 9; }, ' '},
      {"high peak not above 3x its group's mean", [](auto& b) { for (int j = 40; j <= 70; ++j) b[j] = 3; b[50] = 9.2; }, ' '},
      {"band 5..24 at 10/2.1 leaves the peaks just equal", [](auto& b) { b[12] = 10 / 2.1 + 1e-9; }, ' '},
      {"band 5..24 just below", [](auto& b) { b[12] = 10 / 2.1 - 1e-6; }, '5'},
      {"band peak inside the low group counts", [](auto& b) { b[24] = 5; }, ' '},
      {"tie in the low group takes the first bin", [](auto& b) { b[26] = 10; }, '2'},
      {"tie in the high group takes the first bin", [](auto& b) { b[45] = 10; }, '4'},
  };
  for (const ThresholdCase& c : cases) {
    auto bins = PeakBins(29, 50);
    c.change(bins);
    EXPECT_EQ(ClassifyBins(bins.data()), c.symbol) << c.name;
  }
}

TEST(DtmfDecoder, EachKeyAfterSilenceIsReportedOnce) {
  for (char key : std::string("123A456B789C*0#D")) {
    DtmfDecoder decoder;
    // 150 ms, not aligned to the blocks.
    const auto keys = DecodeAll(decoder, ToneSignal::Buffers(1).Key(1000, 1200, key, kLevel).Samples());
    EXPECT_EQ(KeyString(keys), std::string(1, key)) << key;
  }
}

struct RunCase {
  const char* name;
  std::function<void(ToneSignal&)> build;
  const char* keys;
};

TEST(DtmfDecoder, KeysNeedTwoBlocksInARowAndAreNotRepeated) {
  const RunCase cases[] = {
      {"one block", [](ToneSignal& s) { s.KeyBlocks(5, 1, '5', kLevel); }, ""},
      {"two blocks", [](ToneSignal& s) { s.KeyBlocks(5, 2, '5', kLevel); }, "5"},
      {"two blocks across buffers", [](ToneSignal& s) { s.KeyBlocks(24, 2, '5', kLevel); }, "5"},
      {"one second", [](ToneSignal& s) { s.Key(3000, 8000, '5', kLevel); }, "5"},
      {"one block apart", [](ToneSignal& s) { s.KeyBlocks(3, 3, '5', kLevel).KeyBlocks(7, 3, '5', kLevel); }, "55"},
      {"one blank block between runs of one block",
       [](ToneSignal& s) { s.KeyBlocks(3, 1, '5', kLevel).KeyBlocks(5, 1, '5', kLevel); }, ""},
      {"different keys back to back", [](ToneSignal& s) { s.KeyBlocks(3, 3, '5', kLevel).KeyBlocks(6, 3, '8', kLevel); }, "58"},
      {"flicker to another key and back", [](ToneSignal& s) {
         s.KeyBlocks(3, 3, '5', kLevel).KeyBlocks(6, 1, '8', kLevel).KeyBlocks(7, 3, '5', kLevel); }, "55"},
  };
  for (const RunCase& c : cases) {
    ToneSignal s = ToneSignal::Buffers(3);
    c.build(s);
    DtmfDecoder decoder;
    EXPECT_EQ(KeyString(DecodeAll(decoder, s.Samples())), c.keys) << c.name;
  }
}

TEST(DtmfDecoder, SignalsThatAreNoKeysGiveNothing) {
  const RunCase cases[] = {
      {"low tone only", [](ToneSignal& s) { s.Tone(1000, 4000, 770, 60); }, ""},
      {"high tone only", [](ToneSignal& s) { s.Tone(1000, 4000, 1336, 60); }, ""},
      {"wide-band noise", [](ToneSignal& s) { s.Noise(0, s.Size(), 100, 1); }, ""},
      // A flat comb of tones over both groups: the pair is the peak but not 3x the mean.
      {"pair on a flat comb", [](ToneSignal& s) {
         std::mt19937 gen(3);
         for (int j = 25; j <= 70; ++j) s.Tone(0, s.Size(), j * 8000.0 / 299, 5, gen() % 628 / 100.0);
         s.Key(1000, 4000, '5', 9); }, ""},
      {"the same pair without the comb", [](ToneSignal& s) { s.Key(1000, 4000, '5', 9); }, "5"},
      // 400 Hz lies in bins 5..24 and raises the threshold above the pair.
      {"strong low-frequency tone", [](ToneSignal& s) { s.Tone(0, s.Size(), 400, 40).Key(1000, 4000, '5', 20); }, ""},
      {"weak low-frequency tone", [](ToneSignal& s) { s.Tone(0, s.Size(), 400, 5).Key(1000, 4000, '5', 20); }, "5"},
  };
  for (const RunCase& c : cases) {
    ToneSignal s = ToneSignal::Buffers(2);
    c.build(s);
    DtmfDecoder decoder;
    EXPECT_EQ(KeyString(DecodeAll(decoder, s.Samples())), c.keys) << c.name;
  }
}

struct IntervalCase {
  int secondBlock;    // first block of the second key; the first key runs over blocks 2..5
  uint32_t interval;  // reported with the second key
};

TEST(DtmfDecoder, IntervalIsTheTimeBetweenReportsInWholeBlocks) {
  // Each key is reported in its second block: the first at block 3 of buffer 0.
  const IntervalCase cases[] = {
      {8, 224},      // 6 blocks: 224.25
      {10, 299},     // 8 blocks
      {14, 448},     // 12 blocks: 448.5, a tie, goes to the even neighbour
      {6, 150},      // 4 blocks: 149.5 goes to 150, back to back with the first key
      {24, 822},     // reported at block 0 of buffer 1: 22 blocks, 822.25
      {30, 1046},    // buffer 1: 28 blocks, 1046.5 -> 1046
      {103, 3775},   // buffer 4: 101 blocks, 3774.875
  };
  for (const IntervalCase& c : cases) {
    ToneSignal s = ToneSignal::Buffers(6);
    s.KeyBlocks(2, 4, '7', kLevel).KeyBlocks(c.secondBlock, 4, '#', kLevel);
    DtmfDecoder decoder;
    const auto keys = DecodeAll(decoder, s.Samples());
    ASSERT_EQ(KeyString(keys), "7#") << c.secondBlock;
    EXPECT_EQ(keys[0].intervalMs, 112u);  // from the fresh decoder's origin: 3 blocks
    const double exact = (c.secondBlock + 1 - 3) * kBlockMs;
    EXPECT_EQ(keys[1].intervalMs, uint32_t(std::nearbyint(exact))) << c.secondBlock;
    EXPECT_EQ(keys[1].intervalMs, c.interval) << c.secondBlock;
  }
}

}  // namespace
}  // namespace keypulse

#include "keypulse/DtmfDecoder.h"

#include <cmath>
#include <numbers>

namespace keypulse {
namespace {

constexpr int kLanes = 72;  // bins padded to a multiple of the vector width
constexpr double kScale = 2.0 / kBlockSamples;

/* Coefficients of bin j: (c_j, s_j) stepped from (1, 0) by the angle 2*pi/299, so every
 * path uses exactly the same values. */
struct Coefficients {
  alignas(64) double c[kLanes] = {};
  alignas(64) double twoC[kLanes] = {};
  alignas(64) double s[kLanes] = {};

  Coefficients() {
    const double stepC = std::cos(2 * std::numbers::pi / kBlockSamples);
    const double stepS = std::sin(2 * std::numbers::pi / kBlockSamples);
    double cj = 1, sj = 0;
    for (int j = 0; j < kBinCount; ++j) {
      c[j] = cj;
      twoC[j] = 2 * cj;
      s[j] = sj;
      const double next = stepC * cj - stepS * sj;
      sj = stepC * sj + stepS * cj;
      cj = next;
    }
  }
};

const Coefficients& coefficients() {
  static const Coefficients table;
  return table;
}

/* Index of the first largest value of bins[from..to] and the mean of that range. */
void peakAndMean(const double* bins, int from, int to, int& peak, double& mean) {
  peak = from;
  double sum = 0;
  for (int j = from; j <= to; ++j) {
    sum += bins[j];
    if (bins[j] > bins[peak]) peak = j;
  }
  mean = sum / (to - from + 1);
}

}  // namespace

void ReferenceBins(const uint8_t* x, double* bins) {
  const Coefficients& k = coefficients();
  for (int j = 0; j < kBinCount; ++j) {
    const double c = k.c[j];
    double s1 = 0, s2 = 0;
    for (int n = kBlockSamples - 1; n >= 1; --n) {
      const double s = x[n] + 2 * c * s1 - s2;
      s2 = s1;
      s1 = s;
    }
    const double re = x[0] + c * s1 - s2;
    const double im = k.s[j] * s1;
    bins[j] = kScale * (std::fabs(re) + std::fabs(im));
  }
}

__attribute__((target_clones("avx512f", "avx2", "default"))) void BlockBins(const uint8_t* x, double* bins) {
  const Coefficients& k = coefficients();
  // All bins advance together over the samples; the three state rows rotate.
  alignas(64) double rows[3][kLanes] = {};
  double* s0 = rows[0];
  double* s1 = rows[1];
  double* s2 = rows[2];
  for (int n = kBlockSamples - 1; n >= 1; --n) {
    const double xn = x[n];
    for (int j = 0; j < kLanes; ++j) s0[j] = xn + k.twoC[j] * s1[j] - s2[j];
    double* t = s2;
    s2 = s1;
    s1 = s0;
    s0 = t;
  }
  const double x0 = x[0];
  for (int j = 0; j < kBinCount; ++j) {
    const double re = x0 + k.c[j] * s1[j] - s2[j];
    const double im = k.s[j] * s1[j];
    bins[j] = kScale * (std::fabs(re) + std::fabs(im));
  }
}

char ClassifyBins(const double* bins) {
  double reference = 0;
  for (int j = 5; j <= 24; ++j) reference = std::fmax(reference, bins[j]);
  const double threshold = reference * 3 * 0.7;

  int low;
  double lowMean;
  peakAndMean(bins, 20, 39, low, lowMean);
  if (!(bins[low] > 3 * lowMean && bins[low] > threshold)) return ' ';
  int row = (low - 25) / 3;  // truncates toward zero: bins 23 and 24 give row 0
  if (row < 0 || row > 4) row = 4;

  int high;
  double highMean;
  peakAndMean(bins, 40, 70, high, highMean);
  if (!(bins[high] > 3 * highMean && bins[high] > threshold)) return ' ';
  if (high == 63 || high == 64) high = 61;
  int column = (high - 43) / 5;  // bins 40..42 truncate to column 0
  if (column > 4) column = 4;

  return SymbolTable[row * 5 + column];
}

DtmfKeys DtmfDecoder::DecodeBuffer(const uint8_t* samples) {
  DtmfKeys out;
  for (int b = 0; b < kBlocksPerBuffer; ++b) {
    BlockBins(samples + b * kBlockSamples, Bins);
    Debounce(ClassifyBins(Bins), b, out);
  }
  ++BuffersSinceKey;
  return out;
}

void DtmfDecoder::Debounce(char symbol, int block, DtmfKeys& out) {
  if (symbol != LastSymbol) {
    LastSymbol = symbol;
    SymbolRun.assign(1, symbol);
    return;
  }
  SymbolRun.push_back(symbol);
  if (symbol != ' ' && SymbolRun.size() == 2) {
    const double ms = BuffersSinceKey * kBufferMs + (block - BlockOfLastKey) * kBufferMs / kBlocksPerBuffer;
    // Nearest integer; a tie (x.5) goes to the even neighbour as the default rounding does.
    out.keys[out.count++] = {symbol, uint32_t(std::nearbyint(ms)), block};
    BlockOfLastKey = block;
    BuffersSinceKey = 0;
  }
  if (SymbolRun.size() == 4) SymbolRun.erase(0, 1);
}

}  // namespace keypulse

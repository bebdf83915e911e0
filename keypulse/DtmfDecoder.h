#pragma once
/* DTMF key recognition over 8 kHz unsigned 8-bit audio, in buffers of 7475 samples
 * (25 blocks of 299 samples, 37.375 ms each). Each block is measured in 71 bins of
 * 8000/299 Hz; a key is reported once when the same tone pair is seen in two blocks
 * in a row, with the milliseconds since the previous reported key.
 * Plain C++ without allocation while decoding; one decoder carries its debouncing and
 * timing state from one buffer to the next. */
#include <cstdint>
#include <string>

namespace keypulse {

inline constexpr int kBlockSamples = 299;
inline constexpr int kBlocksPerBuffer = 25;
inline constexpr int kBufferSamples = kBlockSamples * kBlocksPerBuffer;  // 7475
inline constexpr int kBinCount = 71;
inline constexpr double kBufferMs = 934.375;
inline constexpr double kBlockMs = kBufferMs / kBlocksPerBuffer;  // 37.375

/* 5 rows (low tone 697, 770, 852, 941 Hz, none) x 5 columns (high tone 1209, 1336,
 * 1477, 1633 Hz, none). */
inline constexpr char SymbolTable[26] = "123A 456B 789C *0#D      ";

struct DtmfKey {
  char key;             // '0'..'9', '*', '#', 'A'..'D'
  uint32_t intervalMs;  // since the previously reported key
  int block;            // block of the buffer in which the key was recognised
};

/* Keys recognised in one buffer; at most one every two blocks. */
struct DtmfKeys {
  int count = 0;
  DtmfKey keys[kBlocksPerBuffer];
};

/* Magnitudes of bins 0..70 of one block, the straightforward way (one bin after the
 * other, coefficients stepped as below). Kept as the yardstick for the fast path. */
void ReferenceBins(const uint8_t* block, double* bins);

/* The same magnitudes, all bins at once from precomputed coefficients; the results are
 * bit-identical to ReferenceBins. */
void BlockBins(const uint8_t* block, double* bins);

/* The symbol for one block's bins: a key character or a blank. */
char ClassifyBins(const double* bins);

class DtmfDecoder {
 public:
  /* Decodes one buffer of kBufferSamples samples. */
  DtmfKeys DecodeBuffer(const uint8_t* samples);

  char LastSymbol = ' ';
  std::string SymbolRun;
  uint32_t BuffersSinceKey = 0;
  int BlockOfLastKey = 0;
  double Bins[kBinCount] = {};

 private:
  void Debounce(char symbol, int block, DtmfKeys& out);
};

}  // namespace keypulse

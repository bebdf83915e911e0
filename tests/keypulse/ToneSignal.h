#pragma once
// Generated test audio for the DTMF decoder: sums of sine tones and noise, placed by
// sample or by 299-sample block, rendered as 8 kHz unsigned 8-bit samples (silence 128).
#include "keypulse/DtmfDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

namespace keypulse::testing {

struct TonePair {
  double low, high;
};

inline TonePair KeyTones(char key) {
  static const char* rows[4] = {"123A", "456B", "789C", "*0#D"};
  static const double low[4] = {697, 770, 852, 941};
  static const double high[4] = {1209, 1336, 1477, 1633};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (rows[r][c] == key) return {low[r], high[c]};
  throw std::invalid_argument("not a DTMF key");
}

class ToneSignal {
 public:
  explicit ToneSignal(size_t samples) : x_(samples, 0.0) {}
  static ToneSignal Buffers(int buffers) { return ToneSignal(size_t(buffers) * kBufferSamples); }

  size_t Size() const { return x_.size(); }

  ToneSignal& Tone(size_t from, size_t count, double freq, double amplitude, double phase = 0) {
    for (size_t n = from; n < from + count && n < x_.size(); ++n)
      x_[n] += amplitude * std::sin(2 * std::numbers::pi * freq * double(n - from) / 8000 + phase);
    return *this;
  }
  ToneSignal& Key(size_t from, size_t count, char key, double amplitude) {
    const TonePair t = KeyTones(key);
    return Tone(from, count, t.low, amplitude).Tone(from, count, t.high, amplitude);
  }
  // Placement by whole blocks of 299 samples.
  ToneSignal& KeyBlocks(int firstBlock, int blocks, char key, double amplitude) {
    return Key(size_t(firstBlock) * kBlockSamples, size_t(blocks) * kBlockSamples, key, amplitude);
  }
  ToneSignal& Noise(size_t from, size_t count, double amplitude, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-amplitude, amplitude);
    for (size_t n = from; n < from + count && n < x_.size(); ++n) x_[n] += dist(gen);
    return *this;
  }

  // Samples padded with silence to whole buffers.
  std::vector<uint8_t> Samples() const {
    const size_t padded = (x_.size() + kBufferSamples - 1) / kBufferSamples * kBufferSamples;
    std::vector<uint8_t> out(padded, 128);
    for (size_t n = 0; n < x_.size(); ++n)
      out[n] = uint8_t(std::clamp(std::lround(128 + x_[n]), 0L, 255L));
    return out;
  }

 private:
  std::vector<double> x_;
};

// Keys of a whole signal, decoded buffer by buffer with `decoder`.
inline std::vector<DtmfKey> DecodeAll(DtmfDecoder& decoder, const std::vector<uint8_t>& samples) {
  std::vector<DtmfKey> keys;
  for (size_t at = 0; at + kBufferSamples <= samples.size(); at += kBufferSamples) {
    const DtmfKeys got = decoder.DecodeBuffer(samples.data() + at);
    keys.insert(keys.end(), got.keys, got.keys + got.count);
  }
  return keys;
}

inline std::string KeyString(const std::vector<DtmfKey>& keys) {
  std::string s;
  for (const DtmfKey& k : keys) s += k.key;
  return s;
}

}  // namespace keypulse::testing

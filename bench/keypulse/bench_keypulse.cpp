// Speed of the DTMF decoder (seconds of audio per CPU second) and a side-by-side with
// spandsp's dtmf_rx on the same generated signals: digit strings at several levels and
// the speed of both.
#include "keypulse/DtmfDecoder.h"
#include "tests/keypulse/ToneSignal.h"

extern "C" {
#include <spandsp.h>
}

#include <time.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace keypulse;
using keypulse::testing::ToneSignal;

const std::string kDigits = "123A456B789C*0#D";

double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Best of `rounds` CPU times of `run`.
template <class F>
double BestCpu(int rounds, F&& run) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    const double t0 = CpuSeconds();
    run();
    best = std::min(best, CpuSeconds() - t0);
  }
  return best;
}

// `repeats` x the 16 keys, 150 ms of tone and 150 ms of silence each, `amplitude` per tone.
std::vector<uint8_t> KeySignal(int repeats, double amplitude) {
  const size_t on = 1200, off = 1200;
  ToneSignal s(kDigits.size() * repeats * (on + off) + off);
  size_t at = off;
  for (int r = 0; r < repeats; ++r)
    for (char key : kDigits) {
      s.Key(at, on, key, amplitude);
      at += on + off;
    }
  return s.Samples();
}

std::string Ours(const std::vector<uint8_t>& samples) {
  DtmfDecoder decoder;
  std::string out;
  for (size_t at = 0; at + kBufferSamples <= samples.size(); at += kBufferSamples) {
    const DtmfKeys keys = decoder.DecodeBuffer(samples.data() + at);
    for (int i = 0; i < keys.count; ++i) out += keys.keys[i].key;
  }
  return out;
}

std::vector<int16_t> ToLinear(const std::vector<uint8_t>& samples) {
  std::vector<int16_t> out(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) out[i] = int16_t((samples[i] - 128) * 256);
  return out;
}

void CollectDigits(void* user, const char* digits, int len) {
  static_cast<std::string*>(user)->append(digits, size_t(len));
}

std::string Spandsp(const std::vector<int16_t>& linear) {
  std::string out;
  dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, CollectDigits, &out);
  for (size_t at = 0; at < linear.size(); at += 160)
    dtmf_rx(rx, linear.data() + at, int(std::min<size_t>(160, linear.size() - at)));
  dtmf_rx_free(rx);
  return out;
}

}  // namespace

int main() {
  bool ok = true;

  std::printf("Digit strings on clean tones (%zu keys each, 150 ms on / 150 ms off)\n", kDigits.size() * 4);
  std::printf("%-22s %-8s %-8s %s\n", "level per tone", "keypulse", "spandsp", "agree");
  for (double amplitude : {6.0, 12.0, 25.0, 50.0, 63.0}) {
    const auto samples = KeySignal(4, amplitude);
    const std::string ours = Ours(samples), theirs = Spandsp(ToLinear(samples));
    std::string expected;
    for (int r = 0; r < 4; ++r) expected += kDigits;
    const bool agree = ours == theirs && ours == expected;
    ok = ok && agree;
    char level[64];
    std::snprintf(level, sizeof level, "%.0f/127 (%.1f dBFS)", amplitude, 20 * std::log10(amplitude / 128));
    std::printf("%-22s %-8s %-8s %s\n", level, ours == expected ? "all" : ours.c_str(),
                theirs == expected ? "all" : theirs.c_str(), agree ? "yes" : "NO");
  }

  // Ten minutes of keys at a moderate level for the speed figures.
  const auto samples = KeySignal(125, 25);
  const auto linear = ToLinear(samples);
  const double audio = samples.size() / 8000.0;
  const size_t blocks = samples.size() / kBlockSamples;
  double bins[kBinCount];
  volatile double sink = 0;

  const double reference = BestCpu(3, [&] {
    for (size_t b = 0; b < blocks; ++b) {
      ReferenceBins(samples.data() + b * kBlockSamples, bins);
      sink = sink + ClassifyBins(bins);
    }
  });
  std::string oursKeys, theirsKeys;
  const double fast = BestCpu(5, [&] { oursKeys = Ours(samples); });
  const double spandsp = BestCpu(5, [&] { theirsKeys = Spandsp(linear); });

  std::printf("\nSpeed on %.0f s of audio (%zu keys), seconds of audio per CPU second\n", audio, oursKeys.size());
  std::printf("  keypulse, bins one by one (reference): %8.0f x real time\n", audio / reference);
  std::printf("  keypulse decoder (all bins at once):   %8.0f x real time  (target >= 2000: %s)\n", audio / fast,
              audio / fast >= 2000 ? "met" : "NOT MET");
  std::printf("  spandsp dtmf_rx:                       %8.0f x real time\n", audio / spandsp);
  std::printf("  keypulse / spandsp speed:              %8.2f\n", spandsp / fast);
  std::printf("  same keys from both on this signal:    %s\n", oursKeys == theirsKeys ? "yes" : "NO");
  ok = ok && oursKeys == theirsKeys && audio / fast >= 2000;
  return ok ? 0 : 1;
}

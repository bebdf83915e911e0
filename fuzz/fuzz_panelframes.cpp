// libFuzzer target for the control-panel line's frame assembly: pairs of (byte, pause) bytes go
// through the assembler and the table; frames always hold what was sent since the last long
// pause, and look-ups never go past the table.
#include <cstdint>
#include <cstdlib>

#include "comm/panels/PanelFrameAssembler.h"
#include "comm/panels/PanelMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TPanelFrameAssembler a;
  TPanelMap map;
  map.Set({{5, 12001, 0, 12003, 0, 0, 0, 0, 12008}, {255, 1, 2, 3, 4, 5, 6, 7, 8}});
  TDateTime now = 46000.5;
  uint8_t sinceGap[3] = {};
  int n = 0;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const int pause = data[i + 1] == 50 ? 49 : data[i + 1];  // never exactly on the limit
    now += pause * 10 * dt::kMillisecond;                     // 0..2.55 s
    if (pause > 50) n = 0;
    sinceGap[n++] = data[i];
    const bool done = a.Add(data[i], now);
    if (done != (n == 3)) abort();
    if (done) {
      n = 0;
      const auto& f = a.Frame();
      if (f[0] != sinceGap[0] || f[1] != sinceGap[1] || f[2] != sinceGap[2]) abort();
      const int32_t object = map.Lookup(f[0], f[2]);
      if (f[2] >= 8 && object != 0) abort();
      std::array<uint8_t, 2> ack;
      if (PanelAcknowledgement(f, &ack) && (f[2] != 0 || ack[0] != f[0] || ack[1] > 1)) abort();
    }
  }
  return 0;
}

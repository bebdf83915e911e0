// USB radio frames decoded per second (BCH, check register, retransmitter byte and the log
// texts) with 0, 1 and 2 bit errors per frame, over a fixed set of frames.
#include <chrono>
#include <cstdio>
#include <vector>

#include "comm/usb/UsbFrameCodec.h"

int main() {
  const TUsbFrameCodec& codec = UsbFrameCodec();
  unsigned seed = 12345;
  // This is a fixed-seed linear congruential step, so the frame set is the same on every run. Each
  // call returns bits 8..31 of the state.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
  for (int errors = 0; errors <= 2; ++errors) {
    std::vector<TUsbFrameBytes> frames;
    for (int i = 0; i < 4096; ++i) {
      TUsbFrameBytes f = codec.Encode(10000 + int32_t(next() % 20000), int32_t(next() % 256),
                                      TUsbFrameCodec::RetrByte(int(next() % 32)));
      int first = -1;
      for (int e = 0; e < errors; ++e) {
        int bit;
        // Redrawing keeps the two errors on different bits. Flipping one bit twice would restore
        // the frame.
        do bit = int(next() % 48); while (bit == first);
        first = bit;
        // Bit 13 flips byte 1 with mask 1 << 5. Bits range over 0..47, so only the first six bytes
        // change.
        f[size_t(bit / 8)] ^= uint8_t(1u << (bit % 8));
      }
      frames.push_back(f);
    }
    const int rounds = 200;
    long delivered = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
      for (const TUsbFrameBytes& f : frames) delivered += codec.Handle(f, "0001").Deliver;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // 200 rounds over 4096 frames give 819 200 decodes per error count.
    const double n = double(rounds) * double(frames.size());
    std::printf("USB frames with %d bit error%s: %.0f frames/s (%ld of %.0f delivered)\n", errors,
                errors == 1 ? "" : "s", n / s, delivered, n);
  }
  return 0;
}

#pragma once
// The USB radio receiver's 7-byte frame: a shortened BCH(48,36) code over GF(2^6) that corrects
// two bit errors, an 8-bit check register over the first 28 information bits, and a
// retransmitter byte with a 3-bit check of its own. Plain C++ so that the codec runs alone
// (devsim, fuzzing, benchmarks).
//
// Bit k of the frame is bit (k mod 8) of byte (k div 8). Bits 0..35 are the information bits
// (event code, 15-bit object number, an unused bit, 4 spare bits, the 8-bit check value),
// bits 36..47 the BCH parity, byte 6 the retransmitter byte. The code word r[0..47] is the
// parity first, then the information bits: r[j] = bit 36+j (j < 12), r[12+i] = bit i.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

using TUsbFrameBytes = std::array<uint8_t, 7>;

class TUsbFrameCodec {
 public:
  static constexpr int kM = 6, kN = 63, kLength = 48, kParity = 12, kInfoBits = 36;
  static constexpr int kRetrInvalid = 99;

  enum TBchResult { BchOk = 0, BchOneError = 1, BchTwoErrors = 2, BchUncorrectable = 3 };

  // What one frame amounts to: the texts for the reception log and, when `Deliver`, the event.
  struct TVerdict {
    int Bch = BchOk;
    bool CheckOk = false;
    bool Deliver = false;
    int32_t Object = 0;
    int32_t Event = 0;
    int RetrNo = 0;           // 0 direct, 1..31, 99 when the retransmitter byte fails its check
    std::vector<std::string> Log;  // UTF-8
  };

  TUsbFrameCodec();

  // Decodes the BCH word in place. After one or two corrected errors bytes 0..5 hold the
  // corrected information bits and cleared parity. A word with more errors than the code can
  // correct is reported uncorrectable whenever the syndromes show it.
  int DecodeBch(TUsbFrameBytes& frame) const;
  // Parity bits 36..47 for the information bits 0..35 of the frame (the rest is left alone).
  void EncodeBch(TUsbFrameBytes& frame) const;

  // The check register over information bits 0..27, and whether it equals bits 28..35.
  static uint8_t CheckRegister(const TUsbFrameBytes& frame);
  static bool CheckOk(const TUsbFrameBytes& frame);

  // Retransmitter byte of number n (0..31): n with its 3-bit check in bits 5..7.
  static uint8_t RetrByte(int n);
  // 0 for byte 0, n for a valid byte, kRetrInvalid otherwise.
  static int RetrNumber(uint8_t b);

  static int32_t Object(const TUsbFrameBytes& f) { return ((int32_t(f[2]) << 8) & 0x7FFF) | f[1]; }
  static int32_t Event(const TUsbFrameBytes& f) { return f[0]; }

  // A complete frame: event, object (15 bits), retransmitter byte as given; `spare` fills
  // bit 23 and bits 24..27 (bits 0..4 of it), which the console does not read.
  TUsbFrameBytes Encode(int32_t object, int32_t event, uint8_t retrByte, uint8_t spare = 0) const;

  // The whole handling of one received frame, the log texts prefixed with `receiver` (its
  // serial number). Objects outside 10000..29999 are logged and not delivered.
  TVerdict Handle(TUsbFrameBytes frame, const std::string& receiver) const;

  const std::array<int, 63>& AlphaTo() const { return alphaTo_; }
  const std::array<int, 64>& IndexOf() const { return indexOf_; }
  // Coefficients g[0..12] of the generator polynomial.
  const std::array<uint8_t, 13>& Generator() const { return g_; }

 private:
  std::array<int, 63> alphaTo_{};
  std::array<int, 64> indexOf_{};
  std::array<uint8_t, 13> g_{};
};

// One codec for the process: its tables are built once and never change.
const TUsbFrameCodec& UsbFrameCodec();

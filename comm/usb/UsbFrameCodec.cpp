#include "comm/usb/UsbFrameCodec.h"

#include <cstdio>

namespace {

uint64_t toWord(const TUsbFrameBytes& f) {
  uint64_t w = 0;
  for (int i = 6; i >= 0; --i) w = (w << 8) | f[size_t(i)];
  return w;
}

constexpr uint64_t kInfoMask = (uint64_t(1) << TUsbFrameCodec::kInfoBits) - 1;

// Code word r: parity in bits 0..11, information bits in 12..47.
uint64_t codeWord(uint64_t frame) { return ((frame >> 36) & 0xFFF) | ((frame & kInfoMask) << 12); }

void putInfo(TUsbFrameBytes& f, uint64_t info, uint64_t parity) {
  const uint64_t w = (info & kInfoMask) | (parity << 36);
  for (int i = 0; i < 6; ++i) f[size_t(i)] = uint8_t(w >> (8 * i));
}

std::string format(const char* fmt, auto... args) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

}  // namespace

TUsbFrameCodec::TUsbFrameCodec() {
  // GF(2^6) with p(x) = 1 + x + x^6.
  int v = 1;
  for (int i = 0; i < kN; ++i) {
    alphaTo_[size_t(i)] = v;
    v <<= 1;
    if (v & 0x40) v = (v & 0x3F) ^ 0x03;
  }
  indexOf_[0] = -1;
  for (int i = 0; i < kN; ++i) indexOf_[size_t(alphaTo_[size_t(i)])] = i;

  // g(x) = product of (x - alpha^k) over the cyclotomic cosets of 1 and 3, in vector form.
  std::array<int, 13> g{};
  g[0] = 1;
  int degree = 0;
  for (int start : {1, 3}) {
    int k = start;
    do {
      // g(x) *= (x + alpha^k)
      for (int j = degree + 1; j >= 0; --j) {
        const int lower = j > 0 ? g[size_t(j - 1)] : 0;
        const int times = g[size_t(j)] ? alphaTo_[size_t((indexOf_[size_t(g[size_t(j)])] + k) % kN)] : 0;
        g[size_t(j)] = lower ^ times;
      }
      ++degree;
      k = (k * 2) % kN;
    } while (k != start);
  }
  for (size_t j = 0; j < g.size(); ++j) g_[j] = uint8_t(g[j]);
}

void TUsbFrameCodec::EncodeBch(TUsbFrameBytes& frame) const {
  // Systematic: parity = x^12 d(x) mod g(x).
  uint64_t gx = 0;
  for (size_t j = 0; j < g_.size(); ++j) gx |= uint64_t(g_[j]) << j;
  uint64_t rem = (toWord(frame) & kInfoMask) << kParity;
  for (int bit = kLength - 1; bit >= kParity; --bit)
    if (rem >> bit & 1) rem ^= gx << (bit - kParity);
  const uint64_t w = toWord(frame) & ~(uint64_t(0xFFF) << 36);
  const uint64_t out = w | (rem & 0xFFF) << 36;
  for (int i = 0; i < 7; ++i) frame[size_t(i)] = uint8_t(out >> (8 * i));
}

int TUsbFrameCodec::DecodeBch(TUsbFrameBytes& frame) const {
  uint64_t r = codeWord(toWord(frame));
  int s[5] = {-1, -1, -1, -1, -1};
  bool error = false;
  for (int i = 1; i <= 4; ++i) {
    int S = 0;
    for (uint64_t bits = r; bits; bits &= bits - 1) {
      const int j = __builtin_ctzll(bits);
      S ^= alphaTo_[size_t((i * j) % kN)];
    }
    s[i] = indexOf_[size_t(S)];
    error |= S != 0;
  }
  if (!error) return BchOk;

  int result = BchUncorrectable;
  if (s[1] == -1) {
    // S1 = 0 with some other syndrome set: three or more errors (a binary word cannot have
    // S1 = 0 and one or two errors).
    return BchUncorrectable;
  }
  if (s[3] == (3 * s[1]) % kN) {
    if (s[1] >= kLength) return BchUncorrectable;  // outside the shortened word
    r ^= uint64_t(1) << s[1];
    result = BchOneError;
  } else {
    const int aux = alphaTo_[size_t((3 * s[1]) % kN)] ^ (s[3] != -1 ? alphaTo_[size_t(s[3])] : 0);
    const int auxIndex = indexOf_[size_t(aux)];
    const int sigma1 = (s[2] - auxIndex + kN) % kN;
    const int sigma2 = (s[1] - auxIndex + kN) % kN;
    int reg1 = sigma1, reg2 = sigma2, found = 0, loc[2] = {0, 0};
    for (int i = 1; i <= kN; ++i) {
      reg1 = (reg1 + 1) % kN;
      reg2 = (reg2 + 2) % kN;
      if ((1 ^ alphaTo_[size_t(reg1)] ^ alphaTo_[size_t(reg2)]) == 0) {
        if (found < 2) loc[found] = i % kN;
        ++found;
      }
    }
    if (found != 2 || loc[0] >= kLength || loc[1] >= kLength) return BchUncorrectable;
    r ^= (uint64_t(1) << loc[0]) | (uint64_t(1) << loc[1]);
    result = BchTwoErrors;
  }
  putInfo(frame, r >> kParity, 0);
  return result;
}

uint8_t TUsbFrameCodec::CheckRegister(const TUsbFrameBytes& frame) {
  const uint64_t w = toWord(frame);
  unsigned reg = 0;
  for (int i = 0; i < 28; ++i) {
    const unsigned f = ((reg >> 7) ^ (reg >> 5) ^ unsigned(w >> i)) & 1;
    reg = ((reg << 1) | f) & 0xFF;
  }
  return uint8_t(reg);
}

bool TUsbFrameCodec::CheckOk(const TUsbFrameBytes& frame) {
  return CheckRegister(frame) == uint8_t(toWord(frame) >> 28);
}

uint8_t TUsbFrameCodec::RetrByte(int n) {
  n &= 0x1F;
  int c = 0;
  for (int b = 0; b < 5; ++b)
    if (n >> b & 1) c ^= b + 1;
  return uint8_t(n | (c << 5));
}

int TUsbFrameCodec::RetrNumber(uint8_t b) {
  if (b == 0) return 0;
  return RetrByte(b & 0x1F) == b ? (b & 0x1F) : kRetrInvalid;
}

TUsbFrameBytes TUsbFrameCodec::Encode(int32_t object, int32_t event, uint8_t retrByte, uint8_t spare) const {
  TUsbFrameBytes f{};
  f[0] = uint8_t(event);
  f[1] = uint8_t(object);
  f[2] = uint8_t(((object >> 8) & 0x7F) | ((spare & 1) << 7));
  f[3] = uint8_t((spare >> 1) & 0x0F);
  const uint8_t check = CheckRegister(f);
  f[3] |= uint8_t(check << 4);
  f[4] = uint8_t(check >> 4);
  f[6] = retrByte;
  EncodeBch(f);
  return f;
}

TUsbFrameCodec::TVerdict TUsbFrameCodec::Handle(TUsbFrameBytes frame, const std::string& receiver) const {
  TVerdict v;
  v.Bch = DecodeBch(frame);
  static const char* const kBchTexts[] = {
      ": BCH: Ok!                     ", ": BCH: 1 error repair.         ", ": BCH: 2 or more error repair. "};
  if (v.Bch == BchUncorrectable) {
    v.Log.push_back(receiver + ": BCH: *** Impossible to data correction ***");
    return v;
  }
  const std::string prefix = receiver + kBchTexts[v.Bch];
  v.CheckOk = CheckOk(frame);
  if (!v.CheckOk) {
    v.Log.push_back(prefix + "*** CRC Error! ***");
    return v;
  }
  v.Object = Object(frame);
  v.Event = Event(frame);
  v.RetrNo = RetrNumber(frame[6]);
  if (v.RetrNo == 0)
    v.Log.push_back(format("%s  CRC Ok!  Прямой: Объект %d  Событие %d", prefix.c_str(), v.Object, v.Event));
  else if (v.RetrNo == kRetrInvalid)
    v.Log.push_back(format("%s  CRC Ok!  Рет.??: Объект %d  Событие %d", prefix.c_str(), v.Object, v.Event));
  else
    v.Log.push_back(format("%s  CRC Ok!  Рет.%2.2d: Объект %d  Событие %d", prefix.c_str(), v.RetrNo, v.Object,
                           v.Event));
  if (v.Object < 10000 || v.Object > 29999) {
    v.Log.push_back(format("*** Номер объекта %d вне диапазона 10000..29999", v.Object));
    return v;
  }
  v.Deliver = true;
  return v;
}

const TUsbFrameCodec& UsbFrameCodec() {
  static const TUsbFrameCodec codec;
  return codec;
}

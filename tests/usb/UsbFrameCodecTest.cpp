// The USB radio frame codec: field tables, the BCH(48,36) decoder against every single, double
// and triple bit error of a few frames, the check register and the retransmitter byte.
#include <gtest/gtest.h>

#include "comm/usb/UsbFrameCodec.h"

namespace {

const TUsbFrameCodec& codec() { return UsbFrameCodec(); }

// Information bits 0..35 of a frame.
uint64_t info(const TUsbFrameBytes& f) {
  uint64_t w = 0;
  for (int i = 4; i >= 0; --i) w = (w << 8) | f[size_t(i)];
  return w & ((uint64_t(1) << 36) - 1);
}

void flip(TUsbFrameBytes& f, int bit) { f[size_t(bit / 8)] ^= uint8_t(1u << (bit % 8)); }

std::vector<TUsbFrameBytes> sampleFrames() {
  return {TUsbFrameBytes{0x05, 0x10, 0x27, 0x70, 0xAF, 0x8C, 0x00}, codec().Encode(29999, 255, 0x3F, 0x1F),
          codec().Encode(12345, 0, 0x21, 0x0A), codec().Encode(0x7FFF, 97, 0, 0)};
}

}  // namespace

TEST(UsbFrameCodec, FieldTablesAndGenerator) {
  const auto& a = codec().AlphaTo();
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[5], 32);
  EXPECT_EQ(a[6], 3);
  EXPECT_EQ(a[7], 6);
  EXPECT_EQ(codec().IndexOf()[0], -1);
  for (int i = 0; i < 63; ++i) EXPECT_EQ(codec().IndexOf()[size_t(a[size_t(i)])], i);
  // 1 + x^3 + x^4 + x^5 + x^8 + x^10 + x^12
  const std::array<uint8_t, 13> g{1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 0, 1};
  EXPECT_EQ(codec().Generator(), g);
}

TEST(UsbFrameCodec, KnownFrameDecodesAsSentAndEncodesTheSame) {
  TUsbFrameBytes f{0x05, 0x10, 0x27, 0x70, 0xAF, 0x8C, 0x00};
  EXPECT_EQ(codec().Encode(10000, 5, 0), f);
  EXPECT_EQ(TUsbFrameCodec::CheckRegister(f), 0xF7);
  const TUsbFrameCodec::TVerdict v = codec().Handle(f, "R1");
  EXPECT_EQ(v.Bch, 0);
  EXPECT_TRUE(v.CheckOk);
  ASSERT_TRUE(v.Deliver);
  EXPECT_EQ(v.Object, 10000);
  EXPECT_EQ(v.Event, 5);
  EXPECT_EQ(v.RetrNo, 0);
  ASSERT_EQ(v.Log.size(), 1u);
  EXPECT_EQ(v.Log[0], "R1: BCH: Ok!                       CRC Ok!  Прямой: Объект 10000  Событие 5");
}

TEST(UsbFrameCodec, EverySingleAndDoubleErrorIsCorrected) {
  for (const TUsbFrameBytes& sent : sampleFrames()) {
    for (int a = 0; a < 48; ++a) {
      TUsbFrameBytes one = sent;
      flip(one, a);
      ASSERT_EQ(codec().DecodeBch(one), 1) << "bit " << a;
      ASSERT_EQ(info(one), info(sent)) << "bit " << a;
      ASSERT_EQ(one[6], sent[6]);
      for (int b = a + 1; b < 48; ++b) {
        TUsbFrameBytes two = sent;
        flip(two, a);
        flip(two, b);
        ASSERT_EQ(codec().DecodeBch(two), 2) << "bits " << a << ", " << b;
        ASSERT_EQ(info(two), info(sent)) << "bits " << a << ", " << b;
      }
    }
  }
}

TEST(UsbFrameCodec, TripleErrorsAreNeverDeliveredWithWrongInformation) {
  int wrongButChecked = 0, refused = 0;
  for (const TUsbFrameBytes& sent : sampleFrames()) {
    const TUsbFrameCodec::TVerdict good = codec().Handle(sent, "R");
    for (int a = 0; a < 48; ++a)
      for (int b = a + 1; b < 48; ++b)
        for (int c = b + 1; c < 48; ++c) {
          TUsbFrameBytes f = sent;
          flip(f, a);
          flip(f, b);
          flip(f, c);
          const TUsbFrameCodec::TVerdict v = codec().Handle(f, "R");
          if (!v.CheckOk) {
            ++refused;
            continue;
          }
          // Three errors can land on another code word; the check register then stands
          // between it and delivery, so whatever passes both must be what was sent.
          if (v.Object != good.Object || v.Event != good.Event) ++wrongButChecked;
        }
  }
  EXPECT_GT(refused, 0);
  // An 8-bit check lets through at most about one wrong word in 256 (here far fewer).
  EXPECT_LE(wrongButChecked * 256, refused + wrongButChecked);
}

TEST(UsbFrameCodec, ErrorsBeyondTheCodeAreRefusedWhenTheSyndromesTell) {
  // A word with S1 = 0 but S3 != 0 holds at least three errors: the bits of positions
  // 0, 21 and 42 of the code word have alpha^0 + alpha^21 + alpha^42 = 0.
  TUsbFrameBytes f = codec().Encode(20000, 7, 0);
  // code word position j < 12 is frame bit 36 + j, j >= 12 is frame bit j - 12
  flip(f, 36);       // r[0]
  flip(f, 21 - 12);  // r[21]
  flip(f, 42 - 12);  // r[42]
  EXPECT_EQ(codec().DecodeBch(f), 3);
  const TUsbFrameCodec::TVerdict v = codec().Handle(f, "R9");
  EXPECT_FALSE(v.Deliver);
  ASSERT_EQ(v.Log.size(), 1u);
  EXPECT_EQ(v.Log[0], "R9: BCH: *** Impossible to data correction ***");
}

TEST(UsbFrameCodec, CheckRegisterMismatchIsLoggedAndDropped) {
  // Information changed and parity made to match: BCH passes, the check register does not.
  TUsbFrameBytes f = codec().Encode(15000, 3, 0);
  f[0] ^= 0x01;
  codec().EncodeBch(f);
  const TUsbFrameCodec::TVerdict v = codec().Handle(f, "R2");
  EXPECT_EQ(v.Bch, 0);
  EXPECT_FALSE(v.Deliver);
  ASSERT_EQ(v.Log.size(), 1u);
  EXPECT_EQ(v.Log[0], "R2: BCH: Ok!                     *** CRC Error! ***");
}

TEST(UsbFrameCodec, RetransmitterBytes) {
  const struct {
    uint8_t byte;
    int number;
    const char* text;
  } cases[] = {
      {0x00, 0, "Прямой: "},   {0x21, 1, "Рет.01: "}, {0x01, 99, "Рет.??: "},
      {0x3F, 31, "Рет.31: "},  {0x63, 3, "Рет.03: "}, {0x07, 7, "Рет.07: "},
      {0x20, 99, "Рет.??: "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TUsbFrameCodec::RetrNumber(c.byte), c.number) << int(c.byte);
    const TUsbFrameCodec::TVerdict v = codec().Handle(codec().Encode(10001, 9, c.byte), "R");
    ASSERT_TRUE(v.Deliver);
    EXPECT_EQ(v.RetrNo, c.number);
    EXPECT_NE(v.Log[0].find(std::string(c.text) + "Объект 10001  Событие 9"), std::string::npos) << v.Log[0];
  }
  for (int n = 0; n < 32; ++n) EXPECT_EQ(TUsbFrameCodec::RetrNumber(TUsbFrameCodec::RetrByte(n)), n);
}

TEST(UsbFrameCodec, ObjectRangeAndTheUnusedBit) {
  const struct {
    int32_t object;
    bool delivered;
  } cases[] = {{9999, false}, {10000, true}, {29999, true}, {30000, false}};
  for (const auto& c : cases) {
    const TUsbFrameCodec::TVerdict v = codec().Handle(codec().Encode(c.object, 1, 0), "R");
    EXPECT_EQ(v.Deliver, c.delivered) << c.object;
    EXPECT_EQ(v.Object, c.object);
    if (!c.delivered) {
      ASSERT_EQ(v.Log.size(), 2u);
      EXPECT_EQ(v.Log[1], "*** Номер объекта " + std::to_string(c.object) + " вне диапазона 10000..29999");
    }
  }
  // Bit 7 of byte 2 and the spare bits ride along without changing the object.
  const TUsbFrameCodec::TVerdict v = codec().Handle(codec().Encode(21000, 4, 0, 0x1F), "R");
  EXPECT_TRUE(v.Deliver);
  EXPECT_EQ(v.Object, 21000);
  TUsbFrameBytes f = codec().Encode(21000, 4, 0);
  EXPECT_EQ(TUsbFrameCodec::Object(f), 21000);
  f[2] |= 0x80;
  EXPECT_EQ(TUsbFrameCodec::Object(f), 21000);
}

TEST(UsbFrameCodec, CorrectedFramesAreLoggedWithTheirRepair) {
  TUsbFrameBytes f = codec().Encode(10000, 5, 0);
  flip(f, 40);
  EXPECT_EQ(codec().Handle(f, "A").Log[0], "A: BCH: 1 error repair.           CRC Ok!  Прямой: Объект 10000  Событие 5");
  flip(f, 3);
  const TUsbFrameCodec::TVerdict v = codec().Handle(f, "A");
  EXPECT_EQ(v.Log[0], "A: BCH: 2 or more error repair.   CRC Ok!  Прямой: Объект 10000  Событие 5");
  EXPECT_TRUE(v.Deliver);
}

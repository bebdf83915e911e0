// libFuzzer target for the USB radio frame codec: any 7 bytes are handled without a fault, and
// whatever is delivered is a frame the codec itself would send.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "comm/usb/UsbFrameCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  TUsbFrameBytes f;
  memcpy(f.data(), data, 7);
  const TUsbFrameCodec& codec = UsbFrameCodec();
  const TUsbFrameCodec::TVerdict v = codec.Handle(f, std::string(reinterpret_cast<const char*>(data) + 7, size - 7));
  if (v.Bch < 0 || v.Bch > 3 || v.Log.empty()) abort();
  if (v.Deliver) {
    if (v.Object < 10000 || v.Object > 29999 || v.Event < 0 || v.Event > 255) abort();
    if (v.RetrNo != 0 && v.RetrNo != 99 && (v.RetrNo < 1 || v.RetrNo > 31)) abort();
    // The corrected word lies within two bits of a code word carrying the delivered fields.
    TUsbFrameBytes sent = f;
    if (codec.DecodeBch(sent) == 3 || !TUsbFrameCodec::CheckOk(sent)) abort();
    TUsbFrameBytes again = sent;
    codec.EncodeBch(again);
    int distance = 0;
    for (int i = 0; i < 6; ++i) distance += __builtin_popcount(unsigned(again[size_t(i)] ^ f[size_t(i)]));
    if (distance > 2 || TUsbFrameCodec::Object(again) != v.Object) abort();
  }
  return 0;
}

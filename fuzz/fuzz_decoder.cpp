// libFuzzer target for one frame decoder (chosen at build time by FUZZ_FORMAT).
// Input: pairs of (pause in hundredths of a second, byte), so pauses that cut frames and the
// switch of the gap limit are explored along with the bytes.
#include <cstdint>
#include <cstdlib>

#include "core/receivers/FrameDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TReaderShared shared;
  const TFrameFormat format = TFrameFormat::FUZZ_FORMAT;
  TDateTime t = 46000.25;
  TFrameDecoder d(format, &shared, t);
  for (size_t i = 0; i + 1 < size; i += 2) {
    t += data[i] * 0.01 * dt::kSecond;
    if (!d.Feed(data[i + 1], t)) continue;
    const TDeviceMsg& m = d.Record();
    // What a decoder hands over must stay inside its frame's value ranges.
    const bool ok = format == TFrameFormat::Modrin
                        ? m.ObjCode >= 0 && m.ObjCode <= 0xFFFF && m.MsgCode >= 0 && m.MsgCode <= 999 &&
                              m.Direct == 1
                        : m.ObjCode >= 0 && m.ObjCode <= 0x7FFF && m.MsgCode >= 0 && m.MsgCode <= 255 &&
                              m.RetrNo <= 31 && m.RetrMark <= 7 &&
                              (format == TFrameFormat::Sirtan || m.Direct == 1) &&
                              (m.Direct == 0 || (m.RetrNo == 0 && m.RetrMark == 0));
    // Modrin dates a frame when its digits are complete, the others at their last byte.
    const bool dated = format == TFrameFormat::Modrin ? m.MsgDate <= t : m.MsgDate == t;
    if (!ok || !dated || d.State() != 0) abort();
  }
  if (shared.DroppedBytes < 0 || int64_t(shared.DroppedBytes) > int64_t(size)) abort();
  return 0;
}

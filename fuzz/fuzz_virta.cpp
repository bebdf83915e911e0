// libFuzzer target for the sound-card decoder's input: the socket's text lines and the frame
// word of "Virt_Evt".
#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/receivers/FrameDecoders.h"
#include "core/virta/Virta150.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray line(reinterpret_cast<const char*>(data), int(size));
  TVirtaLine l;
  if (ParseVirtaLine(line, &l)) {
    if (l.kind == TVirtaLine::Level && l.level > 40) abort();
    if (l.kind == TVirtaLine::Event && (l.startCode > 0xFFFF || l.level > 255)) abort();
  }
  if (size >= 8) {
    uint32_t p1, p2;
    memcpy(&p1, data, 4);
    memcpy(&p2, data + 4, 4);
    const TDeviceMsg m = DecodeVirtaEvent(p1, p2, 46000.5);
    if ((uint32_t(m.ObjCode) & 0xFFFF) > 0x7FFF || m.RetrNo > 31 || m.RetrMark > 7) abort();
  }
  return 0;
}

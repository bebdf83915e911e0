// libFuzzer target for the texts the GSM modem hands over: transmitter SMS texts
// (FUZZ_FORMAT=DeviceText, UTF-8 input) and USSD balance answers (FUZZ_FORMAT=Balance).
#include <cstdint>
#include <cstdlib>

#include "comm/gsm/DeviceText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
#if FUZZ_FORMAT_DeviceText
  static const TCards cards = [] {
    TCards c(2);
    c[0].Code = 5001;
    c[0].GSMObjNum = "1234567890";
    c[0].Partition = 2;
    c[1].Code = 40000;
    c[1].GSMObjNum = "1234567890";
    return c;
  }();
  const TDeviceText r = ParseDeviceText(QString::fromUtf8(bytes), "1234567890", cards);
  if (r.Event < -1 || (!r.Read && r.Event != -1)) abort();
#else
  const QString shown = DecodeBalance(bytes);
  if (shown != QStringLiteral("Ошибка приема баланса") && shown.size() > bytes.size()) abort();
#endif
  return 0;
}

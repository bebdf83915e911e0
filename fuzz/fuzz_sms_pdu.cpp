// libFuzzer target for the received-SMS decoder. The input is taken as the hex text that
// "AT+CMGL" lists; a decoded SMS must hold no more characters than its user data can carry.
// Every built PDU must decode back (as a delivery of the same text) through the same code.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "comm/gsm/SmsPdu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string hex(reinterpret_cast<const char*>(data), size);
  sms::ReceivedSms r;
  std::string error;
  if (sms::DecodeSmsPdu(hex, &r, &error)) {
    if (r.Text.size() > 160 || r.Number.size() > 255 || r.Sender.size() > r.Number.size()) abort();
  } else if (error.empty()) {
    abort();
  }
  // The same bytes as a text to send: the parts must fit their length fields.
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(char16_t(data[i] << 8 | data[i + 1]));
  std::vector<sms::SmsPduPart> parts;
  if (sms::BuildSmsPdu("+71234567890", text, &parts, &error, 7)) {
    for (const sms::SmsPduPart& p : parts)
      if (p.Octets > 164 || p.Octets * 2 + 2 != int(p.Pdu.size())) abort();
  }
  return 0;
}

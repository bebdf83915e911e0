#include "comm/gsm/SmsOutbox.h"

int QueueSmsForPhones(ISmsQueue& queue, const QString& phones, const QString& text, int32_t oper,
                      TDateTime time) {
  int n = 0;
  for (const QString& line : phones.split(u'\n')) {
    const QString phone = line.trimmed();
    if (phone.isEmpty()) continue;
    TSMS sms;
    sms.Phone = phone;
    sms.Text = text;
    sms.Operator = oper;
    sms.Time = time;
    queue.EnqueueSms(sms);
    ++n;
  }
  return n;
}

void TZentarLines::Add(const QString& line) {
  if (lines_.size() > 100) lines_ = lines_.mid(lines_.size() - 90);
  lines_ += line;
}

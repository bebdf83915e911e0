#pragma once
// What the SMS window does, apart from showing it: queueing a typed message for its
// numbers, the recipient lists, and the lines of the Сиртан GSM messages window.
#include <QString>
#include <QStringList>
#include <vector>

#include "core/processor/ProcessorPorts.h"

// Queues text for every non-empty line of phones, all with the same operator and time;
// returns how many were queued.
int QueueSmsForPhones(ISmsQueue& queue, const QString& phones, const QString& text, int32_t oper,
                      TDateTime time);

// An address book entry or a message group: a name and its numbers.
struct TSmsRecipient {
  QString Name;
  QStringList Phones;
};

class ISmsRecipients {
 public:
  virtual ~ISmsRecipients() = default;
  virtual std::vector<TSmsRecipient> Addresses() const = 0;
  virtual std::vector<TSmsRecipient> Groups() const = 0;
};

// Lines of the Сиртан GSM messages window: above 100 lines the oldest go until 90 remain.
class TZentarLines {
 public:
  void Add(const QString& line);
  const QStringList& Lines() const { return lines_; }

 private:
  QStringList lines_;
};

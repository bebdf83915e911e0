#pragma once
// The SMS window's recipient pickers over the address book of the database: its entries
// (name and SMS number) and its groups with their members' numbers.
#include "comm/gsm/SmsOutbox.h"

class TMainDM;

class TDbSmsRecipients : public ISmsRecipients {
 public:
  explicit TDbSmsRecipients(TMainDM& dm) : dm_(dm) {}
  // Both in name order; a failed read gives nothing and goes to the error sink.
  std::vector<TSmsRecipient> Addresses() const override;
  std::vector<TSmsRecipient> Groups() const override;

 private:
  TMainDM& dm_;
};

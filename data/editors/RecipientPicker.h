#pragma once
// Choosing an SMS addressee or an address group from the address book. The window
// (forms/SelAddrDialog) implements it; the SMS window and its tests take the interface.
#include <QString>
#include <QStringList>

class IRecipientPicker {
 public:
  virtual ~IRecipientPicker() = default;
  // "Выбор адресата": true with the chosen addressee's SMS address and name.
  virtual bool SelectAddressee(QString* smsAddr, QString* name) = 0;
  // "Выбор группы адресатов": true with the group's name; addresses (emptied first) receive
  // the SMS address of every member in the members' order.
  virtual bool SelectAddressGroup(QStringList* addresses, QString* groupName) = 0;
};

#pragma once
// The log viewer's "Отправить на e-mail" through the console's mail-drop writer.
#include "comm/mail/MailDrop.h"
#include "views/ViewPorts.h"

class TMailDropWriter : public IMailWriter {
 public:
  explicit TMailDropWriter(TMailDrop& drop) : drop_(drop) {}
  QString SendMail(const QString& address, const QString& subject, const QString& text) override {
    // With no mail folder the writer makes nothing; the user asked for a message, so say so.
    if (!drop_.Enabled()) return QStringLiteral("Не задана директория для посылки e-mail");
    QString error;
    if (drop_.SendMail(address, subject, text, &error)) return {};
    return error.isEmpty() ? QStringLiteral("Не удалось сформировать сообщение") : error;
  }

 private:
  TMailDrop& drop_;
};

#pragma once
// The SMS window "SMS": numbers, text, "Послать", recipient pickers and the balance request.
// A retry copy (caption "Не удалось послать сообщение. Повторить?") is freed when closed.
#include <QWidget>

#include "comm/gsm/SmsOutbox.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TGsmModem;
struct TSettings;

class TFSMS : public QWidget {
  Q_OBJECT
 public:
  // operatorId: who is logged in (asked at "Послать"); recipients may be null.
  TFSMS(TGsmModem& modem, const TSettings& settings, std::function<int32_t()> operatorId,
        const ISmsRecipients* recipients, QWidget* parent = nullptr);

  // A retry copy for a message that could not be sent.
  static TFSMS* ShowRetry(TGsmModem& modem, const TSettings& settings,
                          std::function<int32_t()> operatorId, const TSMS& sms, QWidget* parent);

  void AddBalanceLine(const QString& text);

  QPlainTextEdit* mPhones;
  QPlainTextEdit* Emsg;
  QLabel* lblCaption;
  QPushButton* BSend;
  QPushButton* bSelAddr;
  QPushButton* bSelGroup;
  QLineEdit* USSD;
  QPushButton* BitBtn1;
  QPlainTextEdit* Balance;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void BSendClick();
  void BitBtn1Click();
  void Pick(bool groups);

  TGsmModem& modem_;
  const TSettings& settings_;
  std::function<int32_t()> operatorId_;
  const ISmsRecipients* recipients_;
};

// "Сообщения Сиртан GSM": one read-only memo.
class TfZentarList : public QWidget {
  Q_OBJECT
 public:
  explicit TfZentarList(QWidget* parent = nullptr);
  void AddZentarMessage(const QString& text);
  QPlainTextEdit* mZentar;

 private:
  TZentarLines lines_;
};

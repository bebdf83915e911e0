#pragma once
// "Сообщение на пейджер": a pager number and a text, sent through the mail-drop folder.
// The retry copy ("Ошибка при отправке сообщения на пейджер") is freed when closed.
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TMailDrop;

class TfPager : public QWidget {
  Q_OBJECT
 public:
  explicit TfPager(TMailDrop& mail, QWidget* parent = nullptr);
  static TfPager* ShowPagerRetry(TMailDrop& mail, const QString& pagerNum, const QString& text,
                                 QWidget* parent);

  QLineEdit* eAddr;
  QPlainTextEdit* eMsg;
  QPushButton* bSend;
  QPushButton* bClose;

 private:
  void bSendClick();
  TMailDrop& mail_;
};

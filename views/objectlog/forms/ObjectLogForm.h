#pragma once
// "Просмотр сообщений": the object log for a day or a period, filtered, as coloured lines that
// can be printed, saved or mailed. The reading, filtering and line making are TObjectLogView's.
#include "data/db/MainData.h"
#include <QWidget>
#include <functional>
#include <vector>

#include "views/objectlog/ObjectLogView.h"

class QCalendarWidget;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTextEdit;
class IMailWriter;
class TPrintService;
struct TSettings;

class TFObjectLog : public QWidget {
  Q_OBJECT
 public:
  TFObjectLog(TObjectLogView& view, const TEventTypes& types, const TSettings& settings,
              TPrintService& printer, IMailWriter* mail, IDataMessages& messages, QWidget* parent = nullptr);

  // The three menu commands. ShowObjectLog with a code above 0 shows that object's day at once.
  void ShowObjectLog(int32_t code);
  void ShowUserLog();
  void ShowFullLog();

  void BShowClick();
  void BPrintClick();
  void BPrintSelectedClick();
  void BSaveToFileClick();
  void bSendMailClick();

  // Dialogs, replaceable in tests: the file to save to (empty: cancelled) and the address
  // asked for ("Введите e-mail"; false: cancelled).
  std::function<QString()> AskSaveFile;
  std::function<bool(QString& address)> AskMailAddress;

  QTabWidget* PageControl1 = nullptr;
  QCalendarWidget* MC = nullptr;
  QDateEdit* dtpSince = nullptr;
  QDateEdit* dtpTill = nullptr;
  QCheckBox* CBObj = nullptr;
  QLineEdit* EObj = nullptr;
  QCheckBox* CBMsg = nullptr;
  QLabel* lMsgFilter = nullptr;
  QListWidget* clbMsgFilter = nullptr;
  QCheckBox* cbSC = nullptr;
  QLineEdit* eSC = nullptr;
  QCheckBox* CBIncludeTests = nullptr;
  QPushButton* BShow = nullptr;
  QPushButton* BPrint = nullptr;
  QPushButton* BPrintSelected = nullptr;
  QPushButton* BSaveToFile = nullptr;
  QPushButton* bSendMail = nullptr;
  QTextEdit* MLog = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void ShowMode(TLogMode mode);
  void SyncPeriodToCalendar();
  void FillMessageFilter();
  void PutLines();

  TObjectLogView& view_;
  const TEventTypes& types_;
  const TSettings& settings_;
  TPrintService& printer_;
  IMailWriter* mail_;
  IDataMessages& messages_;
  std::vector<int32_t> filterCodes_;  // item index -> event code
  bool filterFilled_ = false;
};

#pragma once
// "Параметры" (six pages) and "Настройка изображения": thin dialogs over ParamsApply.
#include <QDialog>
#include <QFrame>
#include <array>
#include <functional>

#include "views/settings/ParamsApply.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

class TFParams : public QDialog {
  Q_OBJECT
 public:
  TFParams(TSettings& settings, ISettingsPorts& ports, QWidget* parent = nullptr);

  // Fills the controls from the record (the dialog's opening, without running it).
  void LoadFields();
  TParamsFields Fields() const;
  // The OK path: writes the ini flags, then validates and applies; false (dialog stays open)
  // when a field is bad.
  bool Confirm();
  // Menu "Параметры": modal; applied on OK.
  void ShowParams();
  std::function<QString(const QString& start)> AskFolder;

  QTabWidget* PageControl = nullptr;
  // "Общие"
  QComboBox* CBCardForAll = nullptr;
  QCheckBox *CBArrivalCrew, *cbResetDanger, *cbScard, *cbDynamic, *cbDanger1Delay;
  QTimeEdit* dtpDanger1Delay = nullptr;
  QSpinBox* sUSBRecN = nullptr;
  // "GSM-модем"
  QLineEdit *EPhonePort, *eWaitForAnswer, *eDirCallPort, *USSD;
  QCheckBox *UseModem, *CBInSMS, *cbAnsZentarCalls;
  QTimeEdit *dtpStoringTime, *dtpModemTimeout;
  // "Отчеты"
  QLineEdit *eMailDir, *ePagerService, *eRetrEMail, *eRetrmailPeriod, *EPrnPort;
  QPushButton* bDirBrowse = nullptr;
  QCheckBox* CBPrint = nullptr;
  // "Приемник"
  QLineEdit *EDevicePort, *eContactIdPort, *eVirtaStartCode;
  QComboBox* CBDeviceType = nullptr;
  QCheckBox* Multiplexor = nullptr;
  // "Контроль сообщений"
  QTimeEdit *dtpMaxUpdate, *dtpSysTimeout;
  QLineEdit* ESysObj = nullptr;
  QSpinBox* SEReserve = nullptr;
  QCheckBox *cbChildAutotest, *cbNoConnectionCard;
  // "Журнал"
  QComboBox* cbLogType = nullptr;
  QListWidget* clbReadLogs = nullptr;
  QPushButton* BOK = nullptr;
  QPushButton* BCancel = nullptr;

 private:
  TSettings& s_;
  ISettingsPorts& ports_;
  bool startCodeEdited_ = false;
};

// The card-size panel: dragged by its right and bottom edges.
class TCardSizePanel : public QFrame {
  Q_OBJECT
 public:
  explicit TCardSizePanel(QWidget* parent = nullptr);
  void SetCardSize(int w, int h);
  TCardSizeDrag& Drag() { return drag_; }

 protected:
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  TCardSizeDrag drag_{kDefaultCardWidth, kDefaultCardHeight};
};

class TfViewParams : public QDialog {
  Q_OBJECT
 public:
  TfViewParams(TSettings& settings, ISettingsPorts& ports, QWidget* parent = nullptr);
  void LoadFields();
  TViewParamsFields Fields() const;
  void ChangeColorClick(int tag);  // "Изменить" of panel tag 1..5
  void DefaultsClick();            // "По умолчанию"
  bool Confirm();                  // OK: into the record and WriteParams
  void ShowViewParams();           // menu "Настройка изображения"
  // The colour dialog (solid colours); false when cancelled. Replaceable in tests.
  std::function<bool(QColor& color)> AskColor;

  std::array<QFrame*, 5> Panels{};  // pDisabled, pInactive, pActive, pDanger, pSMSOnly
  std::array<QPushButton*, 5> ChangeButtons{};
  QPushButton* bDefault = nullptr;
  TCardSizePanel* pCardSize = nullptr;
  QCheckBox *cbPanelView, *cbShowInactiveMsg, *cbShowSC;
  QComboBox* cbmwOut = nullptr;
  QPushButton* bOK = nullptr;
  QPushButton* bCancel = nullptr;

 private:
  void SetPanelColor(int index, TColor color);
  TSettings& s_;
  ISettingsPorts& ports_;
  std::array<TColor, 5> colors_{};
};

#pragma once
// "Сетевые настройки": the table of receiving consoles, this console's listening side, the
// autotest and the line buffer. A thin window over TNetConsoles and the settings.
#include <QDialog>
#include <functional>

#include "comm/net/NetConsoles.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class QTimeEdit;

namespace net {

class TNetList : public QDialog {
  Q_OBJECT
 public:
  // What the dialog needs beyond the network and the settings.
  struct TPorts {
    std::function<QStringList()> PageCaptions;  // the card board's pages
    // Writes the names into the cards of a page; false when it failed (reported by the caller).
    std::function<bool(int page, const QStringList& names)> WriteToPage;
    std::function<bool(const QString& text)> Confirm;  // Yes/No
    std::function<void(const QString& text)> Error;     // error box
  };
  TNetList(TNetConsoles& net, TSettings& settings, TPorts ports, QWidget* parent = nullptr);

  // Fills the controls from the settings and notes them for Cancel (FormShow).
  void Prepare();

  QTableWidget* StringGrid1;
  QLineEdit *RemotePCN_Name, *RemotePCN_Address, *RemotePCN_Port, *Password;
  QComboBox* RemotePCN_OnOff;
  QComboBox* PCNPageSel;
  QCheckBox* ServerEnabled;
  QLineEdit *ServerName, *ServerPort, *Password_Srv, *AutoTestObject;
  QSpinBox *ReconnectTime, *NetBufferSize;
  QTimeEdit* NetTestPeriod;
  QCheckBox* NetTestOn;

  void AddRemotePCNClick();
  void DeleteRemotePCNClick();
  void WriteToPageClick();
  void OkBtnClick();
  void CancelBtnClick();
  void AutoTestObjectExit();
  void NetTestPeriodChange();
  void GridDoubleClick(int row, int column);

 private:
  void RefreshGrid();
  void ApplyServerControls();  // controls -> settings
  TNetConsoles& net_;
  TSettings& settings_;
  TPorts ports_;
  TSettings noted_;
};

}  // namespace net

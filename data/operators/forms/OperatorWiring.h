#pragma once
// The operators' part plugged into the running console: the real dialogs and message boxes,
// the data module's database and the object log. The main window owns one TOperatorUnit.
#include <QString>
#include <cstdint>
#include <memory>

#include "data/operators/OperatorSession.h"

class QWidget;
class QLabel;
class QObject;
class TMainDM;
class TMainPassword;
class TCoreContext;

class TOperatorUnit {
 public:
  // The data module, the context (who is connected, the operator list), the chief password and
  // the rights it works on; mainWindow: where the menu items live (by object name);
  // statusPanel: first status panel.
  TOperatorUnit(TMainDM& dm, TCoreContext& ctx, TMainPassword& chiefPassword, TOperControls& rights,
                QWidget* mainWindow, QLabel* statusPanel);
  ~TOperatorUnit();

  OperatorSession& Session() { return *session_; }

  // TMainDM::Hooks.LoadRights, at connection: widens SirtanSystem.MainPsw when needed, takes
  // the chief password as a hash (replacing a plain one), drops the data module's plain copy,
  // loads the rights. Errors go to the data log; the console goes on.
  void LoadAtConnect();

  // Two operations other parts need (alarm cards, closing).
  bool IsChiefPassword(const QString& text) const;
  int32_t FindOperator(const QString& code) const;  // below 1 when none

  // Menu handlers of the main window.
  void ItemOperConnectClick() { session_->ItemOperConnectClick(); }
  void ItemChiefConnectClick() { session_->ItemChiefConnectClick(); }
  void ItemUserDisconnectClick() { session_->ItemUserDisconnectClick(); }
  void IChangeMainPswClick() { session_->ChangeMainPassword(); }
  void ItemEditOpersClick();
  void IOperControlsClick();

 private:
  bool Connected() const;

  TMainDM& dm_;
  TCoreContext& ctx_;
  TMainPassword& chief_;
  TOperControls& rights_;
  QWidget* window_;
  std::unique_ptr<OperatorSession> session_;
};

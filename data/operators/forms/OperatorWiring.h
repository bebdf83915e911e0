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

class TOperatorUnit {
 public:
  // mainWindow: where the menu items live (by object name); statusPanel: first status panel.
  TOperatorUnit(QWidget* mainWindow, QLabel* statusPanel);
  ~TOperatorUnit();

  OperatorSession& Session() { return *session_; }

  // TMainDM::Hooks.LoadRights, at connection: widens SirtanSystem.MainPsw when needed, takes
  // the chief password as a hash (replacing a plain one), drops the data module's plain copy,
  // loads the rights. Errors go to the data log; the console goes on.
  static void LoadAtConnect();

  // Two operations other parts need (alarm cards, closing).
  static bool IsChiefPassword(const QString& text);
  static int32_t FindOperator(const QString& code);  // below 1 when none

  // Menu handlers of the main window.
  void ItemOperConnectClick() { session_->ItemOperConnectClick(); }
  void ItemChiefConnectClick() { session_->ItemChiefConnectClick(); }
  void ItemUserDisconnectClick() { session_->ItemUserDisconnectClick(); }
  void IChangeMainPswClick() { session_->ChangeMainPassword(); }
  void ItemEditOpersClick();
  void IOperControlsClick();

 private:
  QWidget* window_;
  std::unique_ptr<OperatorSession> session_;
};

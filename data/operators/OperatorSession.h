#pragma once
// Connecting and disconnecting operators and the chief, changing the chief password and
// authorising the close of the program. Window-free: the dialogs, the database and the
// object log are reached through the ports, which the main window fills in.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/session/UserState.h"
#include "data/operators/Rights.h"
#include "data/operators/UserMenus.h"

class TMainPassword;

struct TOperatorPorts {
  // The password dialog (TFPsw): the field preset to `text`; afterwards `text` holds what
  // the field holds; true when closed with OK. The field is masked.
  std::function<bool(QString& text, const QString& prompt)> AskPassword;
  // Message boxes with fixed texts.
  std::function<void(const QString& text)> ErrorBox;
  std::function<void(const QString& text)> WarningBox;
  std::function<void(const QString& text)> InformationBox;

  // Operator id for a code, below 1 when none (data/operators/Operators.h FindOper).
  std::function<int32_t(const QString& code)> FindOper;
  // Writes a user event (-3 connect, -4 disconnect) with the operator id and no object;
  // true when the record was written (LogOperatorEvent / LogChiefEvent).
  std::function<bool(int32_t msgCode, int32_t operId)> LogUserEvent;
  // Stores the hash of the new chief password and commits; false (or a throw) on failure.
  std::function<bool(const QString& hash)> StoreMainPassword;
  // Whether the main database is connected.
  std::function<bool()> DatabaseConnected;
  // Applies the menu states to the main window.
  std::function<void(const TUserMenus& menus)> ApplyMenus;
};

inline constexpr int32_t kEventUserConnected = -3;
inline constexpr int32_t kEventUserDisconnected = -4;

class OperatorSession {
 public:
  OperatorSession(TOperatorPorts ports, TMainPassword& chiefPassword,
                  TUserState& user, TOperControls& rights);

  // ItemOperConnectClick: disconnects whoever is connected, asks the code in the masked
  // dialog with the prompt "Введите код оператора" and connects the operator it belongs to.
  // A wrong code gives no message.
  void ItemOperConnectClick();
  // "Подключиться как начальник ПНЦ": disconnects, asks the chief password.
  void ItemChiefConnectClick();
  // ItemUserDisconnectClick.
  void ItemUserDisconnectClick();

  bool ConnectOperator(const QString& code);  // without asking; true when connected
  bool ConnectChief(const QString& password);
  // Writes -4 for the connected user; nobody is connected afterwards. No menu update.
  void DisconnectUser();

  // CheckMainPassword / AskMainPassword.
  bool CheckMainPassword(const QString& text) const;
  bool AskMainPassword();

  // IChangeMainPswClick. True when the new password is stored ("Пароль был изменен" shown
  // only then); every failure ends with "Не удалось изменить пароль".
  bool ChangeMainPassword();

  // Asked after the user confirmed closing. The operator id to log with the end event
  // (-1 chief, >0 operator, 0 when the database is not connected: no password asked),
  // or nothing when the close is refused.
  std::optional<int32_t> AuthoriseClose();

  // Menu states for the current user and rights, handed to ApplyMenus.
  TUserMenus UpdateUserMenus();

  const TUserState& User() const { return user_; }

 private:
  bool Ask(QString& text, const QString& prompt);
  void Box(const std::function<void(const QString&)>& box, const QString& text);

  TOperatorPorts ports_;
  TMainPassword& chief_;
  TUserState& user_;
  TOperControls& rights_;
};

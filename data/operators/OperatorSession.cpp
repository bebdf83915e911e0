#include "data/operators/OperatorSession.h"

#include <exception>

#include "data/operators/MainPassword.h"

OperatorSession::OperatorSession(TOperatorPorts ports, TMainPassword& chiefPassword, TUserState& user,
                                 TOperControls& rights)
    : ports_(std::move(ports)), chief_(chiefPassword), user_(user), rights_(rights) {}

bool OperatorSession::Ask(QString& text, const QString& prompt) {
  return ports_.AskPassword && ports_.AskPassword(text, prompt);
}

void OperatorSession::Box(const std::function<void(const QString&)>& box, const QString& text) {
  if (box) box(text);
}

TUserMenus OperatorSession::UpdateUserMenus() {
  TUserMenus menus = ::UpdateUserMenus(user_.UserKind, RightFlags(rights_));
  if (ports_.ApplyMenus) ports_.ApplyMenus(menus);
  return menus;
}

bool OperatorSession::CheckMainPassword(const QString& text) const { return chief_.Check(text); }

bool OperatorSession::AskMainPassword() {
  QString text;
  return Ask(text, QStringLiteral("Введите пароль")) && CheckMainPassword(text);
}

void OperatorSession::DisconnectUser() {
  if (user_.UserKind == kUserOperator || user_.UserKind == kUserChief) {
    const int32_t id = user_.UserKind == kUserChief ? kChiefOperId : user_.OperId;
    if (ports_.LogUserEvent) ports_.LogUserEvent(kEventUserDisconnected, id);
  }
  user_.OperId = 0;
  user_.UserKind = kUserNobody;
}

bool OperatorSession::ConnectOperator(const QString& code) {
  const int32_t id = ports_.FindOper ? ports_.FindOper(code) : 0;
  if (id < 1) return false;
  if (!ports_.LogUserEvent || !ports_.LogUserEvent(kEventUserConnected, id)) return false;
  user_.OperId = id;
  user_.UserKind = kUserOperator;
  return true;
}

bool OperatorSession::ConnectChief(const QString& password) {
  if (!CheckMainPassword(password)) return false;
  if (!ports_.LogUserEvent || !ports_.LogUserEvent(kEventUserConnected, kChiefOperId)) return false;
  user_.OperId = kChiefOperId;
  user_.UserKind = kUserChief;
  return true;
}

void OperatorSession::ItemOperConnectClick() {
  DisconnectUser();
  QString code;
  if (Ask(code, QStringLiteral("Введите код оператора"))) ConnectOperator(code);
  UpdateUserMenus();
}

void OperatorSession::ItemChiefConnectClick() {
  DisconnectUser();
  QString password;
  if (Ask(password, QStringLiteral("Введите пароль"))) ConnectChief(password);
  UpdateUserMenus();
}

void OperatorSession::ItemUserDisconnectClick() {
  DisconnectUser();
  UpdateUserMenus();
}

bool OperatorSession::ChangeMainPassword() {
  auto fail = [&] {
    Box(ports_.WarningBox, QStringLiteral("Не удалось изменить пароль"));
    return false;
  };
  QString old;
  if (!Ask(old, QStringLiteral("Старый пароль")) || !CheckMainPassword(old)) return fail();
  QString first, second;
  if (!Ask(first, QStringLiteral("Новый пароль"))) return fail();
  if (!Ask(second, QStringLiteral("Повтор нового пароля"))) return fail();
  if (first != second) {
    Box(ports_.ErrorBox, QStringLiteral("Введенные пароли не совпадают"));
    return fail();
  }
  const QString hash = TMainPassword::HashOf(first);
  if (hash.isEmpty()) return fail();
  bool stored = false;
  try {
    stored = ports_.StoreMainPassword && ports_.StoreMainPassword(hash);
  } catch (const std::exception&) {
    stored = false;
  }
  if (!stored) return fail();
  chief_.SetHash(hash);
  Box(ports_.InformationBox, QStringLiteral("Пароль был изменен"));
  return true;
}

std::optional<int32_t> OperatorSession::AuthoriseClose() {
  if (!ports_.DatabaseConnected || !ports_.DatabaseConnected()) return 0;
  QString text;
  if (!Ask(text, QStringLiteral("Введите пароль"))) return std::nullopt;
  if (CheckMainPassword(text)) return kChiefOperId;
  const int32_t id = ports_.FindOper ? ports_.FindOper(text) : 0;
  if (id < 1) {
    Box(ports_.ErrorBox, QStringLiteral("Введен неверный пароль"));
    return std::nullopt;
  }
  return id;
}

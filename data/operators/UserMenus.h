#pragma once
// Which menus, items and tool buttons of the main window the current user may use:
// a pure function of (user kind, rights). Items are named by their object names in the
// main window; forms/ApplyUserMenus applies the result to the real widgets.
#include <QString>
#include <optional>
#include <vector>

#include "data/operators/Rights.h"

struct TMenuState {
  QString Name;                  // object name of the menu, item or tool button
  std::optional<bool> Visible;   // not set: left as it is
  std::optional<bool> Enabled;   // not set: left as it is
};

struct TUserMenus {
  QString StatusText;  // first panel of the status bar
  std::vector<TMenuState> Items;

  const TMenuState* Find(const QString& name) const;
};

// userKind: 0 nobody, 1 operator, 2 chief (core/session/UserState.h).
TUserMenus UpdateUserMenus(int userKind, const TRightFlags& rights);

// The items that right n (1..19) grants, in the order of the rights table.
std::vector<QString> ItemsOfRight(int n);

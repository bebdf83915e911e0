#pragma once
// Applies menu states to the main window: each named item is found among the window's
// children by object name (an action, a menu through its menu action, or a widget).
#include <QStringList>

#include "data/operators/UserMenus.h"

class QObject;
class QLabel;

// Returns the names that were not found. `statusPanel` (may be null) gets the status text.
QStringList ApplyUserMenus(QObject* mainWindow, const TUserMenus& menus, QLabel* statusPanel = nullptr);

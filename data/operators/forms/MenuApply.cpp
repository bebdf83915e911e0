#include "data/operators/forms/MenuApply.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QWidget>

QStringList ApplyUserMenus(QObject* mainWindow, const TUserMenus& menus, QLabel* statusPanel) {
  QStringList missing;
  if (statusPanel) statusPanel->setText(menus.StatusText);
  if (!mainWindow) return missing;
  for (const TMenuState& s : menus.Items) {
    QAction* action = mainWindow->findChild<QAction*>(s.Name);
    if (!action) {
      if (auto* menu = mainWindow->findChild<QMenu*>(s.Name)) action = menu->menuAction();
    }
    if (action) {
      if (s.Visible) action->setVisible(*s.Visible);
      if (s.Enabled) action->setEnabled(*s.Enabled);
      continue;
    }
    if (auto* w = mainWindow->findChild<QWidget*>(s.Name)) {
      if (s.Visible) w->setVisible(*s.Visible);
      if (s.Enabled) w->setEnabled(*s.Enabled);
      continue;
    }
    missing << s.Name;
  }
  return missing;
}

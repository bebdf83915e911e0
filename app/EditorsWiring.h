#pragma once
// The card editor, the catalogue editors, the import and the log deletion in the running
// console: the board's card hooks (double click, view/edit/delete from the popup) and the
// items of the menus "Карточка" and "Редактирование". Catalogues an editor changed are loaded
// again into the console context; failures go to the error sink.
#include <memory>

class QAction;
class TConsoleContext;
class TEditorUnit;
class TMainForm;

class TEditorsWiring {
 public:
  TEditorsWiring(TConsoleContext& ctx, TMainForm& form);
  ~TEditorsWiring();

  // Sets the hooks and connects the menu items (a wrong item name throws at start).
  void Bind();
  TEditorUnit& Unit() { return *unit_; }

  // "Очистка журнала".
  void IDelLogClick();

 private:
  void Reload(const char* what, void (*load)(TConsoleContext&));

  TConsoleContext& ctx_;
  TMainForm& form_;
  std::unique_ptr<TEditorUnit> unit_;
};

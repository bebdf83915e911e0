#pragma once
// "Работа с  панелями": the coordinator's port and the panel table. Made at start (it loads
// "Panels.ini" and opens the port); shown modally from the menu; OK checks the table, writes
// "Panels.ini" and applies it, Cancel reloads the file.
#include <QDialog>
#include <functional>

#include "comm/panels/PanelGrid.h"

class QLineEdit;
class QPushButton;
class QTableWidget;
class TPanels;

class TFPanelCtr : public QDialog {
  Q_OBJECT
 public:
  // iniPath: the grid's file ("Panels.ini" in the program folder).
  TFPanelCtr(TPanels& panels, QString iniPath, QWidget* parent = nullptr);

  // Loads "Panels.ini" into the grid and applies it (opens the port named there).
  void FormCreate();
  // The menu item: shown modally.
  void ShowPanels();
  // Port text for the supervision tick.
  QString PortText() const;

  void AddPanelClick();
  void DeletePanelClick();
  // Checks; true when accepted (file written, table applied).
  bool Button1Click();
  void Button2Click();

  // Messages of the window (tests replace the message box).
  std::function<void(const QString&)> ShowMessage;

  QLineEdit* Edit1 = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QPushButton* AddPanel = nullptr;
  QPushButton* DeletePanel = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void LoadFile();
  void GridToTable();
  void TableToGrid();
  TPanels& panels_;
  const QString iniPath_;
  TPanelGrid grid_;
  QString portAtShow_;
};

#pragma once
// "Страницы отображения объектов" (TFVisualPages).
#include <QDialog>

#include "data/editors/PageEditor.h"
#include "data/editors/forms/EditorDialogs.h"

class QPushButton;
class QTableWidget;

class TFVisualPages : public QDialog {
  Q_OBJECT
 public:
  TFVisualPages(TPageEditor& editor, TEditorDialogs dialogs, QWidget* parent = nullptr);
  QTableWidget* grid;
  QPushButton *bAdd, *bDelete;
  void Reload();
  void DeleteClick();

 private:
  TPageEditor& editor_;
  TEditorDialogs dialogs_;
  TVPages rows_;
  bool filling_ = false;
};

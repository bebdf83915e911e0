#pragma once
// "Редактирование событий" (TFEditEvents): texts and "Учитывать" of codes 0..255; OK writes.
#include <QDialog>

#include "data/editors/EventEditor.h"
#include "data/editors/forms/EditorDialogs.h"

class QPushButton;
class QTableWidget;

class TFEditEvents : public QDialog {
  Q_OBJECT
 public:
  TFEditEvents(TMainDM& dm, TEditorDialogs dialogs, QWidget* parent = nullptr);
  QTableWidget* grid;
  QPushButton *bOK, *bCancel;
  void OKClick();

 private:
  TEventEditor editor_;
  TEditorDialogs dialogs_;
};

#pragma once
// "Просмотр архива": one day's archive of a receiver kind, in the window or in the text editor.
#include "data/db/MainData.h"
#include <QString>
#include <QWidget>

class QCalendarWidget;
class QComboBox;
class QPushButton;
class QTextEdit;
class ITextEditorLauncher;

class TFArchView : public QWidget {
  Q_OBJECT
 public:
  TFArchView(QString programFolder, ITextEditorLauncher& editor, IDataMessages& messages,
             QWidget* parent = nullptr);
  void bShowClick();

  QCalendarWidget* mc = nullptr;
  QPushButton* bShow = nullptr;
  QComboBox* cbDest = nullptr;
  QComboBox* cbArchType = nullptr;
  QTextEdit* reDest = nullptr;

 private:
  const QString programFolder_;
  ITextEditorLauncher& editor_;
  IDataMessages& messages_;
};

#pragma once
// "Фильтр сообщение по номерам ретрансляторов" (TfmEditRetransmitters).
#include <QDialog>

#include "data/editors/RetransmitterFilter.h"
#include "data/editors/forms/EditorDialogs.h"

class QLabel;
class QPushButton;
class QTableWidget;

class TfmEditRetransmitters : public QDialog {
  Q_OBJECT
 public:
  TfmEditRetransmitters(TMainDM& dm, TEditorDialogs dialogs, QWidget* parent = nullptr);
  QTableWidget* grid;
  QLabel *lblNumber, *lblState;
  QPushButton *bEnable, *bDisable, *bClose;
  void SetCurrent(bool enabled);
  void Toggle();

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void Reload();
  void ShowCurrent();
  TRetransmitterFilter filter_;
  TEditorDialogs dialogs_;
  std::vector<TRetransmitterRow> rows_;
};

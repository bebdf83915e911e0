#pragma once
// "Текущие сообщения с приемника": the raw lines of every receiver as they arrive.
#include <QWidget>

#include "core/receivers/Receivers.h"

class QTextEdit;

class TfCurDevice : public QWidget {
  Q_OBJECT
 public:
  explicit TfCurDevice(QWidget* parent = nullptr);
  void AddLine(const QString& line);
  QString Text() const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Refresh() const;
  QTextEdit* reLog_;
  TReceiverLineList lines_;
  // Lines that came while the window was hidden are kept in lines_ and drawn when it is shown:
  // a hidden window costs no text layout per event.
  mutable bool stale_ = false;
};

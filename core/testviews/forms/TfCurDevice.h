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

 private:
  QTextEdit* reLog_;
  TReceiverLineList lines_;
};

#pragma once
// The receiving side's test views in the running console: the current-receiver window (every
// receiver's shown line, menu "Текущие сообщения с приемника"), the signal level window (menu
// "Уровень НЧ сигнала", the decoder's level messages) and the hidden test transmitter, opened by
// typing the key word of the settings on the main window; what it sends goes through the
// receiver lines and the event intake as a network record. Windows are made once, hidden.
#include <QObject>
#include <QPointer>
#include <memory>

#include "core/testviews/KeyWord.h"

class QAction;
class QWindow;
class TConsoleContext;
class TMainForm;
class TTestTransmitter;
class TTransmitter;
class TfCurDevice;
class TfVirtaLevel;

class TTestViewsWiring : public QObject {
  Q_OBJECT
 public:
  TTestViewsWiring(TConsoleContext& ctx, TMainForm& form);
  ~TTestViewsWiring() override;

  // Connects the menu items (a wrong name throws) and the receivers' lines.
  void Bind();
  // The first showing: the gauge's maximum, and the main window's keys watched for the key word.
  void Start();
  // "Virt_Lvl": the gauge's value and colour.
  void SetLevel(int level);

  TfCurDevice* CurDevice() const;
  TfVirtaLevel* VirtaLevel() const;
  TTransmitter* Transmitter() const;
  TTestTransmitter& TransmitterLogic() { return *logic_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Typed(const QString& text);

  TConsoleContext& ctx_;
  TMainForm& form_;
  std::unique_ptr<TTestTransmitter> logic_;
  TKeyWord keyWord_;
  // Children of the main window (deleted with it), top-level by their flags.
  QPointer<TfCurDevice> curDevice_;
  QPointer<TfVirtaLevel> level_;
  QPointer<TTransmitter> transmitter_;
  QPointer<QAction> levelItem_;
  QPointer<QWindow> watchedWindow_;
};

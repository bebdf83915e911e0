#pragma once
// What the event processor needs from the rest of the console, as narrow interfaces.
// Each has an in-memory implementation (MemoryPorts.h); the real ones are plugged in at start.
#include <QString>
#include <cstdint>

#include "core/map/MapArea.h"
#include "core/records/Card.h"
#include "core/records/DeviceMsg.h"
#include "core/records/Sms.h"
#include "platform/clock/DateTime.h"

// Object log: stores events and the program's own events.
class IObjectLog {
 public:
  virtual ~IObjectLog() = default;
  virtual void WriteObjectLog(const TDeviceMsg& m, bool withOper, bool withObject) = 0;
  virtual void LogProgramEvent(int32_t code, TDateTime time) = 0;
};

// Database rows of the cards.
class ICardStore {
 public:
  virtual ~ICardStore() = default;
  // storedStatus = Status + 256 * Faults
  virtual void StoreCardStatus(int32_t id, int32_t storedStatus) = 0;
  virtual void SetCardPosition(int32_t id, const QString& x, const QString& y) = 0;
};

// Retransmitter filter: false drops a record relayed by that retransmitter.
class IRetransmitterFilter {
 public:
  virtual ~IRetransmitterFilter() = default;
  virtual bool CheckRetransmitter(int no) = 0;
};

// Forwarding of a card's events to the consoles that subscribe to it.
class INetwork {
 public:
  virtual ~INetwork() = default;
  virtual void SendCardEvent(int cardIndex, int32_t code, int channel) = 0;
};

// Outgoing SMS queue of the GSM modem.
class ISmsQueue {
 public:
  virtual ~ISmsQueue() = default;
  virtual void EnqueueSms(const TSMS& sms) = 0;
};

// Pager and e-mail notices about single events. Each returns false when the message could
// not be handed on; the processor then opens the pager window for a manual retry.
class INotices {
 public:
  virtual ~INotices() = default;
  virtual bool SendPagerNotice(const QString& pagerNum, const QString& text) = 0;
  virtual bool SendEMailNotice(const QString& address, const QString& text) = 0;
  virtual void ShowPagerRetry(const QString& pagerNum, const QString& text) = 0;
};

// E-mail forwarding of all device events (kept only when RetrEMail is set).
class IMailForward {
 public:
  virtual ~IMailForward() = default;
  virtual void ForwardEvent(int32_t objCode, int32_t msgCode) = 0;
};

// Alarm card queue. Only the card's identity is kept: its window shows the card (and the cards
// under it) as they are when the window opens, like the object's record read then.
class IAlarmCards {
 public:
  virtual ~IAlarmCards() = default;
  virtual void QueueObjectCard(const TCard& card, const QString& text, int level, TDateTime time,
                               int zone) = 0;
};

// Card board of the main window: the running message list and the card panels.
class IBoard {
 public:
  virtual ~IBoard() = default;
  virtual void ShowInMemo(const TDeviceMsg& m) = 0;
  virtual void PaintCard(int cardIndex) = 0;
};

class IMap {
 public:
  virtual ~IMap() = default;
  virtual bool MapEnabled() const = 0;  // the map is installed (its menu item is visible)
  virtual bool TrackMode() const = 0;   // the map window is playing a track
  virtual TMapArea Area() const = 0;
  // A card's position changed: refresh the map and its current view.
  virtual void RefreshMap(int cardIndex) = 0;
  // Index of the card singled out on the map ("Показать на карте"), -1 none.
  virtual int MapObject() const { return -1; }
};

// Day archives.
class IArchives {
 public:
  virtual ~IArchives() = default;
  virtual void WriteArchive(const QString& text, int kind) = 0;
};

// Printer of the running log.
class IPrinter {
 public:
  virtual ~IPrinter() = default;
  virtual void PrintLine(const QString& text) = 0;
};

class IUserState {
 public:
  virtual ~IUserState() = default;
  virtual bool UserLoggedIn() const = 0;  // an operator or the chief
};

// Window of the GSM system.
class IGsmWindow {
 public:
  virtual ~IGsmWindow() = default;
  virtual void AddGsmLine(const QString& line) = 0;
  virtual void HangUpCall() = 0;
};

// The processor's connections. A null pointer means the processor's in-memory implementation.
struct TProcessorPorts {
  IObjectLog* ObjectLog = nullptr;
  ICardStore* CardStore = nullptr;
  IRetransmitterFilter* Retransmitters = nullptr;
  INetwork* Network = nullptr;
  ISmsQueue* Sms = nullptr;
  INotices* Notices = nullptr;
  IMailForward* MailForward = nullptr;
  IAlarmCards* AlarmCards = nullptr;
  IBoard* Board = nullptr;
  IMap* Map = nullptr;
  IArchives* Archives = nullptr;
  IPrinter* Printer = nullptr;
  IUserState* User = nullptr;
  IGsmWindow* Gsm = nullptr;
};

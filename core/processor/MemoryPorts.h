#pragma once
// In-memory implementations of the processor's ports: they record what they were asked.
// Used by tests, benchmarks and as the default until the real subsystems are plugged in.
#include <QStringList>
#include <set>
#include <vector>

#include "core/processor/ProcessorPorts.h"

class TMemoryObjectLog : public IObjectLog {
 public:
  struct ProgramEvent {
    int32_t Code;
    TDateTime Time;
  };
  void WriteObjectLog(const TDeviceMsg& m, bool withOper, bool withObject) override;
  void LogProgramEvent(int32_t code, TDateTime time) override;
  std::vector<TDeviceMsg> Written;
  std::vector<ProgramEvent> ProgramEvents;
};

class TMemoryCardStore : public ICardStore {
 public:
  struct Status {
    int32_t Id;
    int32_t Stored;
  };
  struct Position {
    int32_t Id;
    QString X, Y;
  };
  void StoreCardStatus(int32_t id, int32_t storedStatus) override;
  void SetCardPosition(int32_t id, const QString& x, const QString& y) override;
  std::vector<Status> Statuses;
  std::vector<Position> Positions;
};

class TMemoryRetransmitterFilter : public IRetransmitterFilter {
 public:
  bool CheckRetransmitter(int no) override;
  std::set<int> Blocked;  // retransmitters whose records are dropped
  int Checks = 0;
};

class TMemoryNetwork : public INetwork {
 public:
  struct Sent {
    int CardIndex;
    int32_t Code;
    int Channel;
  };
  void SendCardEvent(int cardIndex, int32_t code, int channel) override;
  std::vector<Sent> Events;
};

class TMemorySmsQueue : public ISmsQueue {
 public:
  void EnqueueSms(const TSMS& sms) override;
  std::vector<TSMS> Queued;
};

class TMemoryNotices : public INotices {
 public:
  struct Notice {
    QString To, Text;
  };
  bool SendPagerNotice(const QString& pagerNum, const QString& text) override;
  bool SendEMailNotice(const QString& address, const QString& text) override;
  void ShowPagerRetry(const QString& pagerNum, const QString& text) override;
  bool PagerOk = true;
  bool EMailOk = true;
  std::vector<Notice> Pager, EMail, Retries;
};

class TMemoryMailForward : public IMailForward {
 public:
  struct Forwarded {
    int32_t ObjCode, MsgCode;
  };
  void ForwardEvent(int32_t objCode, int32_t msgCode) override;
  std::vector<Forwarded> Events;
};

class TMemoryAlarmCards : public IAlarmCards {
 public:
  struct Queued {
    int32_t CardId;
    int32_t Code;
    QString Text;
    int Level;
    TDateTime Time;
    int Zone;
  };
  void QueueObjectCard(const TCard& card, const QString& text, int level, TDateTime time,
                       int zone) override;
  std::vector<Queued> Cards;
};

class TMemoryBoard : public IBoard {
 public:
  void ShowInMemo(const TDeviceMsg& m) override;
  void PaintCard(int cardIndex) override;
  std::vector<TDeviceMsg> Memo;
  std::vector<int> Painted;
};

class TMemoryMap : public IMap {
 public:
  bool MapEnabled() const override { return Enabled; }
  bool TrackMode() const override { return Tracking; }
  TMapArea Area() const override { return MapArea; }
  void RefreshMap(int cardIndex) override;
  bool Enabled = false;
  bool Tracking = false;
  TMapArea MapArea;
  std::vector<int> Refreshed;
};

class TMemoryArchives : public IArchives {
 public:
  struct Line {
    QString Text;
    int Kind;
  };
  void WriteArchive(const QString& text, int kind) override;
  std::vector<Line> Lines;
};

class TMemoryPrinter : public IPrinter {
 public:
  void PrintLine(const QString& text) override;
  QStringList Lines;
};

class TMemoryUserState : public IUserState {
 public:
  bool UserLoggedIn() const override { return LoggedIn; }
  bool LoggedIn = true;
};

class TMemoryGsmWindow : public IGsmWindow {
 public:
  void AddGsmLine(const QString& line) override;
  void HangUpCall() override;
  QStringList Lines;
  int HangUps = 0;
};

// One of each, and the ports that point at them.
struct TMemoryPorts {
  TMemoryObjectLog ObjectLog;
  TMemoryCardStore CardStore;
  TMemoryRetransmitterFilter Retransmitters;
  TMemoryNetwork Network;
  TMemorySmsQueue Sms;
  TMemoryNotices Notices;
  TMemoryMailForward MailForward;
  TMemoryAlarmCards AlarmCards;
  TMemoryBoard Board;
  TMemoryMap Map;
  TMemoryArchives Archives;
  TMemoryPrinter Printer;
  TMemoryUserState User;
  TMemoryGsmWindow Gsm;

  TProcessorPorts Ports();
  // Forgets everything recorded (settings such as Blocked or LoggedIn stay).
  void ClearRecords();
};

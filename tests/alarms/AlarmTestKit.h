#pragma once
// Small helpers shared by the alarm card tests.
#include <QStringList>
#include <vector>

#include "core/alarms/AlarmCards.h"
#include "core/session/UserState.h"

class TRecordedLog : public IObjectLog {
 public:
  struct Rec {
    TDeviceMsg M;
    bool WithOper, WithObject;
  };
  void WriteObjectLog(const TDeviceMsg& m, bool withOper, bool withObject) override {
    Records.push_back({m, withOper, withObject});
  }
  void LogProgramEvent(int32_t code, TDateTime time) override {
    TDeviceMsg m;
    m.MsgCode = code;
    m.MsgDate = time;
    Records.push_back({m, false, false});
  }
  std::vector<Rec> Records;
};

// Remembers the window commands in order: "show 0", "front 1", "hide 2", "min 0", "restore 0".
class TRecordedView : public IDangerCardView {
 public:
  TRecordedView(QStringList& calls, int window) : calls_(calls), window_(window) {}
  void ShowCard() override { calls_ << QStringLiteral("show %1").arg(window_); }
  void BringToFront() override { calls_ << QStringLiteral("front %1").arg(window_); }
  void HideCard() override { calls_ << QStringLiteral("hide %1").arg(window_); }
  void MinimizeCard() override { calls_ << QStringLiteral("min %1").arg(window_); }
  void RestoreCard() override { calls_ << QStringLiteral("restore %1").arg(window_); }

 private:
  QStringList& calls_;
  int window_;
};

// The program's build folder ("bin"), where the build puts "sounds".
inline QString BinDir() { return QStringLiteral(SIRTAN_TEST_BIN_DIR); }

inline TCard MakeCard(int32_t code, const QString& name, int32_t id = 0) {
  TCard c;
  c.Id = id ? id : code * 10;
  c.Code = code;
  c.ObjectNum = code;
  c.Name = name;
  c.Status = kStatusAlarm;
  return c;
}

inline TZone MakeZone(int32_t id, const QString& name) {
  TZone z;
  z.Id = id;
  z.Name = name;
  return z;
}

// Sets a user state for one test and restores nobody afterwards.
struct TScopedUser {
  TScopedUser(TUserState& user, int kind, int32_t operId) : user_(user) {
    user_.UserKind = kind;
    user_.OperId = operId;
  }
  ~TScopedUser() { user_ = TUserState{}; }

 private:
  TUserState& user_;
};

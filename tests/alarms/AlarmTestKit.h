#pragma once
// Small helpers shared by the alarm card tests.
#include <QStringList>
#include <vector>

#include "core/alarms/AlarmCards.h"
#include "core/context/CoreContext.h"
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

// Puts the card (in place of one with its Id) and the cards under it into the context's cards,
// as the console holds them, and raises the card's alarm card.
inline void RaiseCard(TCoreContext& ctx, TAlarmCards& cards, TCard card, TCards children,
                      const QString& text, int level, TDateTime time, int zone) {
  auto put = [&](const TCard& c) {
    for (TCard& old : ctx.Cards)
      if (old.Id == c.Id) {
        old = c;
        return;
      }
    ctx.Cards.push_back(c);
  };
  put(card);
  for (TCard& child : children) {
    child.RootCode = card.Code;
    put(child);
  }
  ctx.CardsChanged();
  cards.QueueObjectCard(card, text, level, time, zone);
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

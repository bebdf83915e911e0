#pragma once
// The console state a test fixture works on (what the console context holds), under the names
// the logic's own code reaches it by. A fixture derives from it next to ::testing::Test.
#include "core/context/CoreContext.h"

struct TTestCoreState {
  TCoreContext ctx;
  TCards& Cards = ctx.Cards;
  TEventTypes& EventTypes = ctx.EventTypes;
  TOpers& Opers = ctx.Opers;
  TVPages& VPages = ctx.VPages;
  TMsgGroups& MsgGroups = ctx.MsgGroups;
  TMsgTimeList& MsgTimes = ctx.MsgTimes;
  TSettings& Settings() { return ctx.Settings; }
  TUserState& UserState() { return ctx.User; }
  TPendingJournal& PendingJournal() { return ctx.PendingJournal; }
  void CardsChanged() { ctx.CardsChanged(); }
};

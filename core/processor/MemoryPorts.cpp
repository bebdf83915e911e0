#include "core/processor/MemoryPorts.h"

void TMemoryObjectLog::WriteObjectLog(const TDeviceMsg& m, bool, bool) { Written.push_back(m); }
void TMemoryObjectLog::LogProgramEvent(int32_t code, TDateTime time) {
  ProgramEvents.push_back({code, time});
}

void TMemoryCardStore::StoreCardStatus(int32_t id, int32_t storedStatus) {
  Statuses.push_back({id, storedStatus});
}
void TMemoryCardStore::SetCardPosition(int32_t id, const QString& x, const QString& y) {
  Positions.push_back({id, x, y});
}

bool TMemoryRetransmitterFilter::CheckRetransmitter(int no) {
  ++Checks;
  return Blocked.count(no) == 0;
}

void TMemoryNetwork::SendCardEvent(int cardIndex, int32_t code, int channel) {
  Events.push_back({cardIndex, code, channel});
}

void TMemorySmsQueue::EnqueueSms(const TSMS& sms) { Queued.push_back(sms); }

bool TMemoryNotices::SendPagerNotice(const QString& pagerNum, const QString& text) {
  Pager.push_back({pagerNum, text});
  return PagerOk;
}
bool TMemoryNotices::SendEMailNotice(const QString& address, const QString& text) {
  EMail.push_back({address, text});
  return EMailOk;
}
void TMemoryNotices::ShowPagerRetry(const QString& pagerNum, const QString& text) {
  Retries.push_back({pagerNum, text});
}

void TMemoryMailForward::ForwardEvent(int32_t objCode, int32_t msgCode) {
  Events.push_back({objCode, msgCode});
}

void TMemoryAlarmCards::QueueObjectCard(const TCard& card, const QString& text, int level,
                                        TDateTime time, int zone) {
  Cards.push_back({card.Id, card.Code, text, level, time, zone});
}

void TMemoryBoard::ShowInMemo(const TDeviceMsg& m) { Memo.push_back(m); }
void TMemoryBoard::PaintCard(int cardIndex) { Painted.push_back(cardIndex); }

void TMemoryMap::RefreshMap(int cardIndex) { Refreshed.push_back(cardIndex); }

void TMemoryArchives::WriteArchive(const QString& text, int kind) { Lines.push_back({text, kind}); }

void TMemoryPrinter::PrintLine(const QString& text) { Lines.append(text); }

void TMemoryGsmWindow::AddGsmLine(const QString& line) { Lines.append(line); }
void TMemoryGsmWindow::HangUpCall() { ++HangUps; }

TProcessorPorts TMemoryPorts::Ports() {
  TProcessorPorts p;
  p.ObjectLog = &ObjectLog;
  p.CardStore = &CardStore;
  p.Retransmitters = &Retransmitters;
  p.Network = &Network;
  p.Sms = &Sms;
  p.Notices = &Notices;
  p.MailForward = &MailForward;
  p.AlarmCards = &AlarmCards;
  p.Board = &Board;
  p.Map = &Map;
  p.Archives = &Archives;
  p.Printer = &Printer;
  p.User = &User;
  p.Gsm = &Gsm;
  return p;
}

void TMemoryPorts::ClearRecords() {
  ObjectLog.Written.clear();
  ObjectLog.ProgramEvents.clear();
  CardStore.Statuses.clear();
  CardStore.Positions.clear();
  Retransmitters.Checks = 0;
  Network.Events.clear();
  Sms.Queued.clear();
  Notices.Pager.clear();
  Notices.EMail.clear();
  Notices.Retries.clear();
  MailForward.Events.clear();
  AlarmCards.Cards.clear();
  Board.Memo.clear();
  Board.Painted.clear();
  Map.Refreshed.clear();
  Archives.Lines.clear();
  Printer.Lines.clear();
  Gsm.Lines.clear();
  Gsm.HangUps = 0;
}

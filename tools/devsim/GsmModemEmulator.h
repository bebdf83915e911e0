#pragma once
// devsim's GSM modem on a pty: answers the AT commands the console uses (echo off and PDU
// mode, AT+CMGS with its ">" prompt, AT+CMGL listing of stored PDUs, AT+CMGD, RING and
// AT^SCNI, ATA/ATH, ATD for USSD with +CUSD answers, AT+CLCC for direct calls), records what
// the console sent, and can go silent or flood NUL bytes. It writes the DTMF keys of a call as
// a WAV file for the tone decoder's file source.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "platform/serial/PtyPair.h"

namespace devsim {

// An SMS-DELIVER as a modem stores it (with a service centre address), 7-bit when the text
// allows it, else UCS2. Empty when the number is not valid.
QByteArray DeliverPdu(const QString& number, const QString& text);

// 8000 Hz unsigned 8-bit mono WAV with each key as 120 ms of its two tones and 120 ms of
// silence (after 300 ms of silence); a ',' is a pause of 1.5 s.
QByteArray DtmfWave(const QString& keys);

class GsmModemEmulator {
 public:
  GsmModemEmulator() = default;
  ~GsmModemEmulator();

  // Opens the pty and starts answering; the console opens SlavePath().
  bool Start(QString* error);
  void Stop();
  QString SlavePath() const { return pty_.SlavePath(); }

  // Stored SMS, listed by AT+CMGL=4 as unread until listed once. Returns the index.
  int StoreSms(const QByteArray& pduHex);
  // An incoming call: RING now and then every second, `times` in all, until the console
  // answers or hangs up (ATA, ATH). AT^SCNI / AT+CLCC name the caller.
  void Ring(const QString& callerNumber, int times = 3);
  void SetSilent(bool silent);             // answers nothing at all
  void SetPromptSilent(bool silent);       // AT+CMGS gives no ">"
  void SetDeleteFails(bool fails);         // AT+CMGD answers ERROR
  void SendNuls(int count);
  void SendRaw(const QByteArray& bytes);
  // The +CUSD line sent after "ATD<code>;".
  void SetUssdAnswer(const QByteArray& cusdLine);
  // The tones of the next answered call: DtmfWave(keys) written to wavPath, which the
  // console's tone decoder reads (KEYPULSE_SOURCE=wav:PATH).
  bool SetCallTones(const QString& keys, const QString& wavPath);

  // What the console sent: command lines (without CR) and the PDUs given after ">".
  QStringList Commands() const;
  QStringList SentPdus() const;
  int StoredCount() const;
  int EscapesSeen() const;

 private:
  void Loop();
  void HandleLine(const QByteArray& line);
  void Reply(const QByteArray& text);

  serial::PtyPair pty_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<int, std::pair<QByteArray, bool>> stored_;  // index -> PDU, unread
  int nextIndex_ = 1;
  QString caller_;
  bool silent_ = false, promptSilent_ = false, deleteFails_ = false;
  QByteArray ussdAnswer_ = "+CUSD: 0,\"04110430043B0430043D0441003A0020003100300030\",72";
  QStringList commands_, pdus_;
  int escapes_ = 0;
  int ringsLeft_ = 0;
  int64_t nextRingMs_ = 0;
  bool inPrompt_ = false;
  QByteArray line_;
};

}  // namespace devsim

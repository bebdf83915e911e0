#include "tools/devsim/GsmModemEmulator.h"

#include <chrono>
#include <thread>

#include <QFile>
#include <QSaveFile>

#include "platform/serial/SerialPort.h"
#include <cmath>
#include <string>
#include <vector>

#include "comm/gsm/SmsPdu.h"
#include <cstring>

namespace devsim {

namespace {

void PutLe(QByteArray* b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b->append(char((v >> (8 * i)) & 0xFF));
}

bool ToneOf(QChar key, double* low, double* high) {
  static const char* keys = "123A456B789C*0#D";
  static const double rows[] = {697, 770, 852, 941}, cols[] = {1209, 1336, 1477, 1633};
  const char* at = std::strchr(keys, key.toUpper().toLatin1());
  if (!at || !*at) return false;
  const int i = int(at - keys);
  *low = rows[i / 4];
  *high = cols[i % 4];
  return true;
}

}  // namespace

QByteArray DeliverPdu(const QString& number, const QString& text) {
  // Built as a submit by the console's own encoder, then turned into a delivery: the first
  // octet and message reference become first octet, the sender address stays, and a time
  // stamp goes in after the coding.
  std::vector<sms::SmsPduPart> parts;
  std::string error;
  if (!sms::BuildSmsPdu(number.toStdString(), text.toStdU16String(), &parts, &error) ||
      parts.size() != 1)
    return QByteArray();
  const QByteArray submit = QByteArray::fromStdString(parts[0].Pdu);
  std::string address;
  sms::EncodeAddress(number.toStdString(), &address);
  const int addrEnd = 2 + 4 + int(address.size());  // "00", first octet, reference, address
  return "07919761989901F0" + QByteArray("04") + QByteArray::fromStdString(address) +
         submit.mid(addrEnd, 4) + "62211190500000" + submit.mid(addrEnd + 4);
}

QByteArray DtmfWave(const QString& keys) {
  const int rate = 8000;
  QByteArray samples(rate * 3 / 10, char(128));
  for (QChar k : keys) {
    double lo = 0, hi = 0;
    if (k == u',') {  // a pause between the groups of a call message
      samples.append(QByteArray(rate * 3 / 2, char(128)));
      continue;
    }
    if (!ToneOf(k, &lo, &hi)) continue;
    for (int i = 0; i < rate * 12 / 100; ++i) {
      const double t = double(i) / rate;
      const double v = 0.45 * std::sin(2 * M_PI * lo * t) + 0.45 * std::sin(2 * M_PI * hi * t);
      samples.append(char(128 + int(std::lround(v * 120))));
    }
    samples.append(QByteArray(rate * 12 / 100, char(128)));
  }
  samples.append(QByteArray(rate / 2, char(128)));
  QByteArray wav("RIFF");
  PutLe(&wav, uint32_t(36 + samples.size()), 4);
  wav += "WAVEfmt ";
  PutLe(&wav, 16, 4);
  PutLe(&wav, 1, 2);     // PCM
  PutLe(&wav, 1, 2);     // mono
  PutLe(&wav, rate, 4);
  PutLe(&wav, rate, 4);  // bytes per second
  PutLe(&wav, 1, 2);     // block align
  PutLe(&wav, 8, 2);     // bits
  wav += "data";
  PutLe(&wav, uint32_t(samples.size()), 4);
  return wav + samples;
}

GsmModemEmulator::~GsmModemEmulator() { Stop(); }

bool GsmModemEmulator::Start(QString* error) {
  if (!pty_.Open()) {
    if (error) *error = pty_.ErrorString();
    return false;
  }
  stop_ = false;
  thread_ = std::thread([this] { Loop(); });
  return true;
}

void GsmModemEmulator::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  pty_.Close();
}

int GsmModemEmulator::StoreSms(const QByteArray& pduHex) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int index = nextIndex_++;
  stored_[index] = {pduHex, true};
  return index;
}

void GsmModemEmulator::Ring(const QString& callerNumber, int times) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    caller_ = callerNumber;
    ringsLeft_ = times - 1;
    nextRingMs_ = serial::monotonicMs() + 1000;
  }
  Reply("\r\nRING\r\n");
}

void GsmModemEmulator::SetSilent(bool silent) {
  std::lock_guard<std::mutex> lock(mutex_);
  silent_ = silent;
}

void GsmModemEmulator::SetPromptSilent(bool silent) {
  std::lock_guard<std::mutex> lock(mutex_);
  promptSilent_ = silent;
}

void GsmModemEmulator::SetDeleteFails(bool fails) {
  std::lock_guard<std::mutex> lock(mutex_);
  deleteFails_ = fails;
}

void GsmModemEmulator::SendNuls(int count) { pty_.Write(QByteArray(count, '\0')); }
void GsmModemEmulator::SendRaw(const QByteArray& bytes) { pty_.Write(bytes); }

void GsmModemEmulator::SetUssdAnswer(const QByteArray& cusdLine) {
  std::lock_guard<std::mutex> lock(mutex_);
  ussdAnswer_ = cusdLine;
}

bool GsmModemEmulator::SetCallTones(const QString& keys, const QString& wavPath) {
  // Written at once: the console opens the tone decoder's source as it answers.
  QSaveFile f(wavPath);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(DtmfWave(keys));
  return f.commit();
}

QStringList GsmModemEmulator::Commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

QStringList GsmModemEmulator::SentPdus() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pdus_;
}

int GsmModemEmulator::StoredCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return int(stored_.size());
}

int GsmModemEmulator::EscapesSeen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return escapes_;
}

void GsmModemEmulator::Reply(const QByteArray& text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (silent_) return;
  }
  pty_.Write(text);
}

void GsmModemEmulator::Loop() {
  uint8_t buf[512];
  while (!stop_) {
    const int n = pty_.Read(buf, sizeof buf, 100);
    bool ring = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ringsLeft_ > 0 && serial::monotonicMs() >= nextRingMs_) {
        --ringsLeft_;
        nextRingMs_ = serial::monotonicMs() + 1000;
        ring = true;
      }
    }
    if (ring) Reply("\r\nRING\r\n");
    // With the console's side closed the read fails at once: wait instead of spinning.
    if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (n <= 0) continue;
    for (int i = 0; i < n; ++i) {
      const char c = char(buf[i]);
      bool prompt;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        prompt = inPrompt_;
      }
      if (prompt) {
        if (c == 26 || c == 27) {  // Ctrl-Z sends, ESC abandons
          {
            std::lock_guard<std::mutex> lock(mutex_);
            inPrompt_ = false;
            if (c == 26) pdus_ += QString::fromLatin1(line_);
            else ++escapes_;
          }
          line_.clear();
          Reply(c == 26 ? QByteArray("\r\n+CMGS: 1\r\n\r\nOK\r\n") : QByteArray("\r\nOK\r\n"));
        } else {
          line_ += c;
        }
        continue;
      }
      if (c == '\r') {
        const QByteArray line = line_.trimmed();
        line_.clear();
        if (!line.isEmpty()) HandleLine(line);
      } else if (c == 27) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++escapes_;
      } else if (c != '\n') {
        line_ += c;
      }
    }
  }
}

void GsmModemEmulator::HandleLine(const QByteArray& line) {
  const QByteArray cmd = line.toUpper();
  QString caller;
  bool promptSilent, deleteFails;
  QByteArray ussd;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_ += QString::fromLatin1(line);
    caller = caller_;
    promptSilent = promptSilent_;
    deleteFails = deleteFails_;
    ussd = ussdAnswer_;
  }
  const QByteArray ok = "\r\nOK\r\n";
  if (cmd == "ATA" || cmd.startsWith("ATH")) {  // the call is taken or refused
    std::lock_guard<std::mutex> lock(mutex_);
    ringsLeft_ = 0;
  }
  if (cmd.startsWith("ATE0") || cmd == "AT" || cmd.startsWith("ATH") || cmd == "AT+CMGF=0") {
    Reply(ok);
  } else if (cmd.startsWith("AT+CMGS=")) {
    if (promptSilent) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      inPrompt_ = true;
    }
    Reply("\r\n> ");
  } else if (cmd.startsWith("AT+CMGL")) {
    QByteArray out;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& [index, sms] : stored_) {
        out += "\r\n+CMGL: " + QByteArray::number(index) + "," + (sms.second ? "0" : "1") + ",," +
               QByteArray::number(sms.first.size() / 2 - 1 - QByteArray::fromHex(sms.first.left(2)).at(0)) +
               "\r\n" + sms.first;
        sms.second = false;
      }
    }
    Reply(out + "\r\n" + ok);
  } else if (cmd.startsWith("AT+CMGD=")) {
    const int index = cmd.mid(8).toInt();
    bool removed = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!deleteFails) removed = stored_.erase(index) > 0;
    }
    Reply(removed ? ok : QByteArray("\r\n+CMS ERROR: 321\r\n"));
  } else if (cmd == "AT^SCNI") {
    Reply("\r\n^SCNI: 1,1,\"" + caller.toLatin1() + "\",145\r\n" + ok);
  } else if (cmd == "AT+CLCC") {
    Reply("\r\n+CLCC: 1,1,4,0,0,\"" + caller.toLatin1() + "\",145\r\n" + ok);
  } else if (cmd == "ATA") {
    Reply(ok);
  } else if (cmd.startsWith("ATD") && cmd.endsWith(";")) {
    Reply(ok + "\r\n" + ussd + "\r\n");
  } else {
    Reply("\r\nERROR\r\n");
  }
}

}  // namespace devsim

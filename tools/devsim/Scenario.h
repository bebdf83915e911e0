#pragma once
// devsim scenarios: a small text of actions, one a line, played on an emulated device.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace devsim {

enum class Device { Sirtan, Indicator, Modrin, ContactId, Virta };

bool ParseDevice(const QString& name, Device* out);
QString DeviceName(Device d);

struct Event {
  int32_t obj = 0;    // air code (0..32767 for radio frames, 0..99999 for Modrin)
  int32_t code = 0;   // event code 0..255 (0..999 for Modrin)
  int level = 0;      // signal level
  int retr = -1;      // retransmitter number 0..31; -1 = heard directly
  int mark = 0;       // retransmitter mark 0..7
  int startCode = -1; // sound-card decoder only; -1 = the run's start code
};

struct Action {
  enum Kind { Send, Wait, Cut, Noise, Raw, BadTrailer, BadDigit, Level, Line } kind = Send;
  Event event;
  double seconds = 0;   // Wait
  int count = 0;        // Cut: bytes sent; Noise: bytes
  QByteArray bytes;     // Raw; Line: the text
};

struct Scenario {
  std::vector<Action> actions;
};

// Parses scenario text ("event 5392 25 level=40", "wait 2", ...); false with a message
// naming the line on a malformed line.
bool ParseScenario(const QString& text, Scenario* out, QString* error);

// Frame bytes of an event for a serial device (not Virta).
QByteArray SirtanFrame(const Event& e);      // 4 bytes direct, 5 relayed
QByteArray ContactIdFrame(const Event& e);   // 4 bytes, always direct
QByteArray ModrinFrame(const Event& e, bool badTrailer = false, bool badDigit = false);
QByteArray FrameFor(Device d, const Event& e);
// First parameter of "Virt_Evt" for an event: b0, b1 as in a Sirtan frame, event, retr byte.
uint32_t VirtaFrameWord(const Event& e);

}  // namespace devsim

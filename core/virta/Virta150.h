#pragma once
// Our stand-in for the Virta150 sound-card decoder library: it takes decoded frames from a
// local socket in the program folder (fed by devsim or a real decoder process) and posts
// "Virt_Evt" and "Virt_Lvl" to the window it was opened with.
//
// Socket "virta150.sock" (mode 0600, peers of the same user only), one text line per frame:
//   EVT <frame word> <start code> <level>   frame word: bytes b0 b1 event retr, lowest first
//   LVL <level 0..40>
// Numbers are decimal or 0x-hex. A frame whose start code differs from the one the decoder
// was opened with is not for this console and is ignored; malformed lines are dropped.
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/winmsg/WindowMessages.h"

class TVirta150 {
 public:
  // programFolder: where the decoder's socket ("virta150.sock") is made.
  explicit TVirta150(QString programFolder);
  ~TVirta150();  // closes
  TVirta150(const TVirta150&) = delete;
  TVirta150& operator=(const TVirta150&) = delete;
  // 0 on success, an errno when the socket cannot be set up. Opening again closes the previous
  // decoder first.
  int Open(HWND32 window, int startCode);
  void Close();
  bool IsOpen() const;

 private:
  class Reader;
  mutable std::mutex lock_;
  std::unique_ptr<Reader> reader_;
  const QString socketPath_;
};

QString Virta150SocketPath(const QString& programFolder);

// One line of the socket protocol; false when malformed (nothing is posted then).
struct TVirtaLine {
  enum Kind { Event, Level } kind = Event;
  uint32_t word = 0;
  uint32_t startCode = 0;
  uint32_t level = 0;
};
bool ParseVirtaLine(const QByteArray& line, TVirtaLine* out);

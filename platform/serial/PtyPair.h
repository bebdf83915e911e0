#pragma once
// A pty pair standing in for a serial cable: the device side (master) is kept here, the
// console opens the slave path like any serial port. Used by devsim and by the tests.
#include <QString>
#include <cstddef>
#include <cstdint>

namespace serial {

class PtyPair {
 public:
  PtyPair() = default;
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // Creates the pair with the slave in raw mode (no echo, no line editing).
  bool Open();
  void Close();
  bool IsOpen() const { return master_ >= 0; }
  int MasterFd() const { return master_; }
  // Path the console opens, e.g. /dev/pts/7.
  const QString& SlavePath() const { return slavePath_; }
  QString ErrorString() const { return error_; }

  // True while some process has the slave side open.
  bool PeerOpen() const;
  // Waits up to timeoutMs for the slave side to be opened.
  bool WaitPeerOpen(int timeoutMs) const;

  // Device side I/O. Write() sends everything (waiting as needed, up to timeoutMs).
  bool Write(const uint8_t* data, size_t count, int timeoutMs = 2000);
  bool Write(const QByteArray& bytes, int timeoutMs = 2000);
  // Reads what the console sent, waiting up to timeoutMs; -1 on error, 0 on time-out.
  int Read(uint8_t* buf, size_t max, int timeoutMs);

 private:
  int master_ = -1;
  QString slavePath_;
  QString error_;
};

}  // namespace serial

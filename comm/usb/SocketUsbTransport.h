#pragma once
// USB receivers simulated by devsim: the console listens on "usb-receivers.sock" in the program
// folder (mode 0600, peers of the same user only). Each connection is one attached receiver:
// it first sends the line "RECEIVER <serial>\n", then answers every request byte "S" with the
// 9-byte reply. Closing the connection unplugs the receiver.
#include <QString>
#include <string>
#include <vector>

#include "comm/usb/UsbTransport.h"

// Where the console listens for devsim's USB receivers: the program folder's "usb-receivers.sock".
QString SocketUsbTransportPath(const QString& programFolder);

class TSocketUsbTransport : public IUsbTransport {
 public:
  static constexpr int kMaxReceivers = 32;

  explicit TSocketUsbTransport(int timeoutMs = 500) : timeoutMs_(timeoutMs) {}
  ~TSocketUsbTransport() override;

  // Creates the socket (a socket left by an earlier run is replaced; any other file is not).
  bool Listen(const QString& path, QString* error);

  int GetNumDevices(uint32_t* count) override;
  int GetProductString(uint32_t index, std::string* serial) override;
  int Open(uint32_t index, THandle* handle) override;
  int Write(THandle handle, uint8_t byte) override;
  int Read(THandle handle, uint8_t reply[kReplySize]) override;
  int Close(THandle handle) override;

 private:
  struct TPeer {
    int fd = -1;
    THandle id = 0;
    std::string hello;   // bytes of the first line so far
    std::string serial;  // set once the line is complete
    bool named = false;
    bool open = false;
    bool gone = false;
  };
  void AcceptPending();
  void ReadHellos();
  void Sweep();
  TPeer* Peer(THandle h);
  std::vector<TPeer*> Attached();

  int timeoutMs_;
  int listen_ = -1;
  QString path_;
  std::vector<TPeer> peers_;
  THandle next_ = 1;
};

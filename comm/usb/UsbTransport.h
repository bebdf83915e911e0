#pragma once
// The calls the USB receivers are driven by: count the attached receivers, read one's serial
// number, open it, write one byte, read the 9-byte reply, close it. Every call answers a status
// byte, 0 on success. Two back-ends: libusb-1.0 on the real bus, and receivers simulated by
// devsim behind a local socket.
#include <cstdint>
#include <string>

enum TUsbStatus : int {
  kUsbSuccess = 0x00,
  kUsbInvalidHandle = 0x01,
  kUsbReadError = 0x02,
  kUsbWriteError = 0x03,
  kUsbDeviceNotFound = 0xFF,  // also what counting answers when no receiver is attached
  kUsbIoFailed = 0x0A,
  kUsbSystemError = 0x12,
};

class IUsbTransport {
 public:
  using THandle = uint32_t;
  static constexpr int kReplySize = 9;

  virtual ~IUsbTransport() = default;
  virtual int GetNumDevices(uint32_t* count) = 0;
  // The receiver's serial-number string (at most 256 characters).
  virtual int GetProductString(uint32_t index, std::string* serial) = 0;
  virtual int Open(uint32_t index, THandle* handle) = 0;
  virtual int Write(THandle handle, uint8_t byte) = 0;
  virtual int Read(THandle handle, uint8_t reply[kReplySize]) = 0;
  virtual int Close(THandle handle) = 0;
};

#pragma once
// The USB receivers on the real bus through libusb-1.0: every device with the configured vendor
// and product id is a receiver; its serial-number string names it; the exchange runs as bulk
// transfers on the first bulk OUT and IN endpoints of interface 0, each with a time-out.
#include <QString>
#include <map>
#include <vector>

#include "comm/usb/UsbTransport.h"

struct libusb_context;
struct libusb_device;
struct libusb_device_handle;

class TLibusbTransport : public IUsbTransport {
 public:
  TLibusbTransport(uint16_t vendorId, uint16_t productId, int timeoutMs);
  ~TLibusbTransport() override;

  // Sets up the library; false with a reason when it cannot.
  bool Init(QString* error);

  int GetNumDevices(uint32_t* count) override;
  int GetProductString(uint32_t index, std::string* serial) override;
  int Open(uint32_t index, THandle* handle) override;
  int Write(THandle handle, uint8_t byte) override;
  int Read(THandle handle, uint8_t reply[kReplySize]) override;
  int Close(THandle handle) override;

 private:
  struct TOpen {
    libusb_device_handle* h = nullptr;
    unsigned char out = 0, in = 0;
  };
  void ReleaseList();

  uint16_t vid_, pid_;
  int timeoutMs_;
  libusb_context* ctx_ = nullptr;
  std::vector<libusb_device*> devices_;  // referenced, from the last count
  std::map<THandle, TOpen> open_;
  THandle next_ = 1;
};

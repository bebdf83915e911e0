#include "comm/usb/LibusbTransport.h"

#include <libusb.h>

TLibusbTransport::TLibusbTransport(uint16_t vendorId, uint16_t productId, int timeoutMs)
    : vid_(vendorId), pid_(productId), timeoutMs_(timeoutMs) {}

TLibusbTransport::~TLibusbTransport() {
  for (auto& [id, o] : open_) {
    libusb_release_interface(o.h, 0);
    libusb_close(o.h);
  }
  ReleaseList();
  if (ctx_) libusb_exit(ctx_);
}

bool TLibusbTransport::Init(QString* error) {
  const int rc = libusb_init(&ctx_);
  if (rc != 0) {
    ctx_ = nullptr;
    if (error) *error = QStringLiteral("libusb: ") + QString::fromUtf8(libusb_strerror(rc));
    return false;
  }
  return true;
}

void TLibusbTransport::ReleaseList() {
  for (libusb_device* d : devices_) libusb_unref_device(d);
  devices_.clear();
}

int TLibusbTransport::GetNumDevices(uint32_t* count) {
  *count = 0;
  if (!ctx_) return kUsbSystemError;
  ReleaseList();
  libusb_device** list = nullptr;
  const ssize_t n = libusb_get_device_list(ctx_, &list);
  if (n < 0) return kUsbSystemError;
  for (ssize_t i = 0; i < n; ++i) {
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(list[i], &d) == 0 && d.idVendor == vid_ && d.idProduct == pid_)
      devices_.push_back(libusb_ref_device(list[i]));
  }
  libusb_free_device_list(list, 1);
  *count = uint32_t(devices_.size());
  return devices_.empty() ? kUsbDeviceNotFound : kUsbSuccess;
}

int TLibusbTransport::GetProductString(uint32_t index, std::string* serial) {
  serial->clear();
  if (index >= devices_.size()) return kUsbDeviceNotFound;
  libusb_device_descriptor d{};
  if (libusb_get_device_descriptor(devices_[index], &d) != 0) return kUsbSystemError;
  libusb_device_handle* h = nullptr;
  if (libusb_open(devices_[index], &h) != 0) return kUsbDeviceNotFound;
  unsigned char buf[257] = {};
  const int n = d.iSerialNumber ? libusb_get_string_descriptor_ascii(h, d.iSerialNumber, buf, 256) : 0;
  libusb_close(h);
  if (n < 0) return kUsbIoFailed;
  serial->assign(reinterpret_cast<const char*>(buf), size_t(n));
  return kUsbSuccess;
}

int TLibusbTransport::Open(uint32_t index, THandle* handle) {
  *handle = 0;
  if (index >= devices_.size()) return kUsbDeviceNotFound;
  TOpen o;
  if (libusb_open(devices_[index], &o.h) != 0) return kUsbDeviceNotFound;
  libusb_set_auto_detach_kernel_driver(o.h, 1);
  libusb_config_descriptor* cfg = nullptr;
  if (libusb_claim_interface(o.h, 0) != 0 || libusb_get_active_config_descriptor(devices_[index], &cfg) != 0) {
    libusb_close(o.h);
    return kUsbIoFailed;
  }
  if (cfg->bNumInterfaces > 0 && cfg->interface[0].num_altsetting > 0) {
    const libusb_interface_descriptor& alt = cfg->interface[0].altsetting[0];
    for (int e = 0; e < alt.bNumEndpoints; ++e) {
      const libusb_endpoint_descriptor& ep = alt.endpoint[e];
      if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) continue;
      if (ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) {
        if (!o.in) o.in = ep.bEndpointAddress;
      } else if (!o.out) {
        o.out = ep.bEndpointAddress;
      }
    }
  }
  libusb_free_config_descriptor(cfg);
  if (!o.in || !o.out) {
    libusb_release_interface(o.h, 0);
    libusb_close(o.h);
    return kUsbIoFailed;
  }
  *handle = next_++;
  open_[*handle] = o;
  return kUsbSuccess;
}

int TLibusbTransport::Write(THandle handle, uint8_t byte) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return kUsbInvalidHandle;
  int done = 0;
  const int rc = libusb_bulk_transfer(it->second.h, it->second.out, &byte, 1, &done, unsigned(timeoutMs_));
  return rc == 0 && done == 1 ? kUsbSuccess : kUsbWriteError;
}

int TLibusbTransport::Read(THandle handle, uint8_t reply[kReplySize]) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return kUsbInvalidHandle;
  int got = 0;
  // A reply may come in more than one packet; each transfer has the full time-out.
  while (got < kReplySize) {
    unsigned char buf[64];
    int done = 0;
    const int rc = libusb_bulk_transfer(it->second.h, it->second.in, buf, sizeof buf, &done, unsigned(timeoutMs_));
    if (rc != 0 || done <= 0) return kUsbReadError;
    for (int i = 0; i < done && got < kReplySize; ++i) reply[got++] = buf[i];
  }
  return kUsbSuccess;
}

int TLibusbTransport::Close(THandle handle) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return kUsbInvalidHandle;
  libusb_release_interface(it->second.h, 0);
  libusb_close(it->second.h);
  open_.erase(it);
  return kUsbSuccess;
}

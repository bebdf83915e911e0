#pragma once
// Simulated USB radio receivers for the console's devsim transport: each attached receiver is
// a connection to the console's "usb-receivers.sock" that introduces itself by serial number
// and answers every request byte "S" with the 9-byte reply (a queued frame, or "no frame").
// Usable in-process (tests) and by devsim's "usb" device.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace devsim {

class UsbEmulator {
 public:
  explicit UsbEmulator(QString socketPath);
  ~UsbEmulator();
  UsbEmulator(const UsbEmulator&) = delete;
  UsbEmulator& operator=(const UsbEmulator&) = delete;

  // Plugs a receiver in (connects to the console's socket); false when the socket is not there.
  bool Attach(const QString& serial, QString* error = nullptr);
  // Unplugs it (closes its connection).
  void Detach(const QString& serial);
  // Queues a frame for the receiver's next answers.
  void Feed(const QString& serial, const std::array<uint8_t, 7>& frame);
  // A faulty receiver that answers "frame present" to every request.
  void SetFlood(const QString& serial, bool on);
  // Requests answered so far by the receiver, and frames still queued.
  int Requests(const QString& serial) const;
  int Queued(const QString& serial) const;
  bool Attached(const QString& serial) const;

 private:
  struct Receiver {
    int fd = -1;
    std::deque<std::array<uint8_t, 7>> frames;
    bool flood = false;
    int requests = 0;
  };
  void Run();
  void Wake();

  QString path_;
  mutable std::mutex lock_;
  std::map<QString, Receiver> receivers_;
  int wake_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A frame for the scenario: event code, object and retransmitter byte, with the listed bits
// (0..55) flipped after encoding.
std::array<uint8_t, 7> UsbScenarioFrame(int object, int event, uint8_t retrByte, const QList<int>& flips);

// devsim's "usb" device: args after the device name; see README.md.
int RunUsbDevice(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace devsim

#pragma once
/* Where the decoder's audio comes from: the sound card's recording input through ALSA,
 * or a WAV file fed through the same path (for tests and demonstrations). Both deliver
 * 8000 Hz, unsigned 8-bit, mono samples in buffers of kBufferSamples. */
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace keypulse {

enum class ReadResult { Ok, End, Stopped, Failed };

class CaptureSource {
 public:
  virtual ~CaptureSource() = default;
  /* Fills one buffer of kBufferSamples samples, blocking until they are there. */
  virtual ReadResult Read(uint8_t* buffer) = 0;
  /* From any thread: a Read in progress or to come returns Stopped. */
  virtual void Interrupt() = 0;
  /* Drops what is recorded and not yet read; call once the reading thread has ended. */
  virtual bool Reset() = 0;
  virtual bool Close() = 0;
};

/* Opens the source named by `name`, the value of KEYPULSE_SOURCE:
 *   unset, "" or "alsa"  ALSA capture device "default";
 *   "alsa:DEVICE"        that ALSA device (for example "alsa:hw:1,0");
 *   "wav:PATH"           a PCM WAV file, 8000 Hz mono, 8 or 16 bits; when it ends the
 *                        last buffer is filled up with silence and reading ends.
 * Returns nullptr and a reason in `error` when the source cannot be opened with the
 * format above. */
std::unique_ptr<CaptureSource> OpenCaptureSource(const char* name, std::string& error);

}  // namespace keypulse

#include "keypulse/CaptureSource.h"

#include "keypulse/DtmfDecoder.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace keypulse {
namespace {

constexpr unsigned kRate = 8000;

class AlsaSource final : public CaptureSource {
 public:
  ~AlsaSource() override {
    if (pcm_) snd_pcm_close(pcm_);
    if (wake_ >= 0) ::close(wake_);
  }

  bool Open(const std::string& device, std::string& error) {
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) return Fail(error, "eventfd", -errno);
    int rc = snd_pcm_open(&pcm_, device.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (rc < 0) {
      pcm_ = nullptr;
      return Fail(error, "cannot open capture device \"" + device + "\"", rc);
    }
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    unsigned rate = kRate;
    snd_pcm_uframes_t period = kBufferSamples;
    snd_pcm_uframes_t ring = 2 * kBufferSamples;  // room for two buffers, as the driver queue
    if ((rc = snd_pcm_hw_params_any(pcm_, hw)) < 0 ||
        (rc = snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (rc = snd_pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_U8)) < 0 ||
        (rc = snd_pcm_hw_params_set_channels(pcm_, hw, 1)) < 0 ||
        (rc = snd_pcm_hw_params_set_rate_near(pcm_, hw, &rate, nullptr)) < 0)
      return Fail(error, "format 8000 Hz, 8 bits, mono refused", rc);
    if (rate != kRate) return Fail(error, "rate " + std::to_string(rate) + " Hz instead of 8000", -EINVAL);
    snd_pcm_hw_params_set_period_size_near(pcm_, hw, &period, nullptr);
    snd_pcm_hw_params_set_buffer_size_near(pcm_, hw, &ring);
    if ((rc = snd_pcm_hw_params(pcm_, hw)) < 0) return Fail(error, "hardware parameters refused", rc);
    if ((rc = snd_pcm_prepare(pcm_)) < 0 || (rc = snd_pcm_start(pcm_)) < 0)
      return Fail(error, "cannot start recording", rc);
    const int count = snd_pcm_poll_descriptors_count(pcm_);
    if (count <= 0) return Fail(error, "no poll descriptors", -EINVAL);
    fds_.resize(count + 1);
    snd_pcm_poll_descriptors(pcm_, fds_.data(), count);
    fds_[count] = {wake_, POLLIN, 0};
    return true;
  }

  ReadResult Read(uint8_t* buffer) override {
    snd_pcm_uframes_t got = 0;
    while (got < snd_pcm_uframes_t(kBufferSamples)) {
      if (stop_.load()) return ReadResult::Stopped;
      const snd_pcm_sframes_t n = snd_pcm_readi(pcm_, buffer + got, kBufferSamples - got);
      if (n > 0) {
        got += n;
      } else if (n == -EAGAIN || n == 0) {
        if (!WaitReadable()) return ReadResult::Failed;
      } else {
        // An overrun or suspend restarts the stream; what the driver cannot recover ends capture.
        if (snd_pcm_recover(pcm_, int(n), 1) < 0) return ReadResult::Failed;
        snd_pcm_start(pcm_);
      }
    }
    return ReadResult::Ok;
  }

  void Interrupt() override {
    stop_.store(true);
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wake_, &one, sizeof one);
  }

  bool Reset() override { return snd_pcm_drop(pcm_) == 0; }

  bool Close() override {
    const int rc = snd_pcm_close(pcm_);
    pcm_ = nullptr;
    return rc == 0;
  }

 private:
  bool Fail(std::string& error, const std::string& what, int rc) {
    error = what + ": " + snd_strerror(rc);
    return false;
  }

  bool WaitReadable() {
    const int count = int(fds_.size()) - 1;
    for (;;) {
      if (::poll(fds_.data(), fds_.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (fds_[count].revents) return true;  // woken by Interrupt
      unsigned short revents = 0;
      if (snd_pcm_poll_descriptors_revents(pcm_, fds_.data(), count, &revents) < 0) return false;
      if (revents & (POLLERR | POLLIN)) return true;  // data, or an error that readi reports
    }
  }

  snd_pcm_t* pcm_ = nullptr;
  int wake_ = -1;
  std::vector<pollfd> fds_;
  std::atomic<bool> stop_{false};
};

class WavSource final : public CaptureSource {
 public:
  ~WavSource() override {
    if (file_) std::fclose(file_);
  }

  bool Open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
      error = "cannot open \"" + path + "\": " + std::strerror(errno);
      return false;
    }
    if (!ParseHeader(error)) {
      error = "\"" + path + "\": " + error;
      return false;
    }
    return true;
  }

  ReadResult Read(uint8_t* buffer) override {
    if (stop_.load()) return ReadResult::Stopped;
    if (ended_) return ReadResult::End;
    const int bytesPerSample = bits_ / 8;
    uint8_t raw[kBufferSamples * 2];
    size_t want = size_t(kBufferSamples) * bytesPerSample;
    if (want > remaining_) want = remaining_ - remaining_ % bytesPerSample;
    const size_t got = std::fread(raw, 1, want, file_);
    remaining_ -= got;
    const size_t samples = got / bytesPerSample;
    if (samples == 0) {
      ended_ = true;
      return ReadResult::End;
    }
    for (size_t i = 0; i < samples; ++i)
      buffer[i] = bits_ == 8 ? raw[i] : uint8_t((int16_t(raw[2 * i] | raw[2 * i + 1] << 8) >> 8) + 128);
    if (samples < size_t(kBufferSamples)) {
      std::memset(buffer + samples, 128, kBufferSamples - samples);
      ended_ = true;
    }
    return ReadResult::Ok;
  }

  void Interrupt() override { stop_.store(true); }
  bool Reset() override { return true; }
  bool Close() override {
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
  }

 private:
  static uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
  static uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

  bool ParseHeader(std::string& error) {
    uint8_t riff[12];
    if (std::fread(riff, 1, 12, file_) != 12 || std::memcmp(riff, "RIFF", 4) || std::memcmp(riff + 8, "WAVE", 4)) {
      error = "not a RIFF WAVE file";
      return false;
    }
    bool haveFormat = false;
    for (;;) {
      uint8_t chunk[8];
      if (std::fread(chunk, 1, 8, file_) != 8) {
        error = haveFormat ? "no data chunk" : "no fmt chunk";
        return false;
      }
      const uint32_t size = Le32(chunk + 4);
      if (!std::memcmp(chunk, "fmt ", 4)) {
        uint8_t fmt[16];
        if (size < 16 || std::fread(fmt, 1, 16, file_) != 16) {
          error = "short fmt chunk";
          return false;
        }
        const uint16_t format = Le16(fmt), channels = Le16(fmt + 2);
        const uint32_t rate = Le32(fmt + 4);
        bits_ = Le16(fmt + 14);
        if (format != 1 || channels != 1 || rate != kRate || (bits_ != 8 && bits_ != 16)) {
          error = "expected PCM, 1 channel, 8000 Hz, 8 or 16 bits; got format " + std::to_string(format) +
                  ", " + std::to_string(channels) + " channels, " + std::to_string(rate) + " Hz, " +
                  std::to_string(bits_) + " bits";
          return false;
        }
        haveFormat = true;
        if (!Skip(size - 16 + (size & 1), error)) return false;
      } else if (!std::memcmp(chunk, "data", 4)) {
        if (!haveFormat) {
          error = "data before fmt chunk";
          return false;
        }
        remaining_ = size;  // a file cut short simply ends earlier
        return true;
      } else if (!Skip(uint64_t(size) + (size & 1), error)) {
        return false;
      }
    }
  }

  bool Skip(uint64_t bytes, std::string& error) {
    if (bytes && std::fseek(file_, long(bytes), SEEK_CUR) != 0) {
      error = "broken chunk";
      return false;
    }
    return true;
  }

  std::FILE* file_ = nullptr;
  int bits_ = 8;
  size_t remaining_ = 0;
  bool ended_ = false;
  std::atomic<bool> stop_{false};
};

}  // namespace

std::unique_ptr<CaptureSource> OpenCaptureSource(const char* name, std::string& error) {
  const std::string kind = name ? name : "";
  if (kind.empty() || kind == "alsa" || kind.rfind("alsa:", 0) == 0) {
    auto source = std::make_unique<AlsaSource>();
    if (!source->Open(kind.size() > 5 ? kind.substr(5) : "default", error)) return nullptr;
    return source;
  }
  if (kind.rfind("wav:", 0) == 0) {
    auto source = std::make_unique<WavSource>();
    if (!source->Open(kind.substr(4), error)) return nullptr;
    return source;
  }
  error = "unknown capture source \"" + kind + "\" (expected alsa, alsa:DEVICE or wav:PATH)";
  return nullptr;
}

}  // namespace keypulse

// libkeypulse.so driven through its exports and its own capture thread, with WAV files
// as the recording input; keys arrive as "DTMF_Char" at a bound window.
#include "keypulse/Keypulse.h"
#include "platform/winmsg/WindowMessages.h"
#include "tests/keypulse/ToneSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace keypulse {
namespace {

namespace fs = std::filesystem;
using testing::ToneSignal;

constexpr double kLevel = 40;

struct Message {
  uint32_t msg;
  uintptr_t wParam;
  intptr_t lParam;
};

// A window that records what is posted to it.
class RecordingWindow {
 public:
  RecordingWindow() : handle(BindWindow(&RecordingWindow::Deliver, this)) {}
  ~RecordingWindow() { UnbindWindow(handle); }

  std::vector<Message> Messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::string Keys() {
    std::string s;
    for (const Message& m : Messages()) s += char(m.lParam);
    return s;
  }
  bool WaitForCount(size_t n) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return messages_.size() >= n; });
  }

  const HWND32 handle;
  std::atomic<bool> closed{false};
  std::atomic<int> afterClose{0};
  std::atomic<int> handlingMs{0};  // a slow window: each message takes this long

 private:
  static intptr_t Deliver(void* self, uint32_t msg, uintptr_t wParam, intptr_t lParam, int) {
    auto* w = static_cast<RecordingWindow*>(self);
    if (w->closed) ++w->afterClose;
    if (w->handlingMs) std::this_thread::sleep_for(std::chrono::milliseconds(w->handlingMs));
    {
      std::lock_guard lock(w->mutex_);
      w->messages_.push_back({msg, wParam, lParam});
    }
    w->arrived_.notify_all();
    return 0;
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Message> messages_;
};

void Put16(std::string& s, uint16_t v) { s += char(v & 0xFF), s += char(v >> 8); }
void Put32(std::string& s, uint32_t v) { Put16(s, uint16_t(v)), Put16(s, uint16_t(v >> 16)); }

std::string WavBytes(const std::vector<uint8_t>& samples, int bits = 8, uint16_t channels = 1, uint32_t rate = 8000) {
  std::string data;
  for (uint8_t v : samples) {
    if (bits == 8) data += char(v);
    else Put16(data, uint16_t(int16_t((v - 128) * 256)));
  }
  std::string s = "RIFF";
  Put32(s, uint32_t(36 + data.size()));
  s += "WAVEfmt ";
  Put32(s, 16);
  Put16(s, 1);
  Put16(s, channels);
  Put32(s, rate);
  Put32(s, rate * channels * bits / 8);
  Put16(s, uint16_t(channels * bits / 8));
  Put16(s, uint16_t(bits));
  s += "LIST";  // a chunk to skip before the data
  Put32(s, 3);
  s += "abc";
  s += '\0';
  s += "data";
  Put32(s, uint32_t(data.size()));
  return s + data;
}

class KeypulseLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("keypulse-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    DTMFClose();  // leaves nothing open for the next test whatever happened
    fs::remove_all(dir_);
    unsetenv("KEYPULSE_SOURCE");
  }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  void UseWav(const std::string& name, const std::vector<uint8_t>& samples, int bits = 8) {
    setenv("KEYPULSE_SOURCE", ("wav:" + WriteFile(name, WavBytes(samples, bits))).c_str(), 1);
  }
  // Plays a whole file into `window`: open, let the file run out, close.
  void Play(RecordingWindow& window) {
    ASSERT_EQ(DTMFOpen(window.handle), 0);
    ASSERT_TRUE(WaitCaptureEnd(10000));
    ASSERT_EQ(DTMFClose(), 0);
  }

  fs::path dir_;
};

TEST_F(KeypulseLibrary, KeyAfterSilenceArrivesAsDtmfChar) {
  for (int bits : {8, 16}) {
    RecordingWindow window;
    UseWav("five.wav", ToneSignal::Buffers(2).Key(4000, 1200, '5', kLevel).Samples(), bits);
    Play(window);
    const auto got = window.Messages();
    ASSERT_EQ(got.size(), 1u) << bits << " bits";
    EXPECT_EQ(got[0].msg, RegisterWindowMessage("DTMF_Char"));
    EXPECT_EQ(got[0].lParam, '5');
  }
}

TEST_F(KeypulseLibrary, AllSixteenKeysWithTheirIntervalsAcrossBuffers) {
  // A key every 9 blocks (4 of tone, 5 of silence): 16 keys over 6 buffers.
  const std::string keys = "123A456B789C*0#D";
  ToneSignal s = ToneSignal::Buffers(6);
  for (size_t i = 0; i < keys.size(); ++i) s.KeyBlocks(2 + 9 * int(i), 4, keys[i], kLevel);
  UseWav("keys.wav", s.Samples());
  RecordingWindow window;
  Play(window);
  EXPECT_EQ(window.Keys(), keys);
  const auto got = window.Messages();
  for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i].wParam, 336u) << i;  // 9 x 37.375
}

TEST_F(KeypulseLibrary, IntervalCountsFromTheLastKeyOfThePreviousOpening) {
  RecordingWindow window;
  // First opening: a key reported at block 3 of buffer 0, then one more buffer.
  UseWav("first.wav", ToneSignal::Buffers(2).KeyBlocks(2, 4, '1', kLevel).Samples());
  Play(window);
  // Second opening: a key reported at block 6 of buffer 1.
  UseWav("second.wav", ToneSignal::Buffers(2).KeyBlocks(25 + 5, 4, '2', kLevel).Samples());
  Play(window);
  const auto got = window.Messages();
  ASSERT_EQ(window.Keys(), "12");
  // 3 whole buffers and 3 blocks: 2803.125 + 112.125.
  EXPECT_EQ(got[1].wParam, 2915u);
}

TEST_F(KeypulseLibrary, SecondOpenWhileRunningIsRefusedAndChangesNothing) {
  ToneSignal s = ToneSignal::Buffers(3);
  s.KeyBlocks(10, 3, '7', kLevel).KeyBlocks(40, 3, '8', kLevel);
  UseWav("run.wav", s.Samples());
  RecordingWindow first, second;
  ASSERT_EQ(DTMFOpen(first.handle), 0);
  EXPECT_EQ(DTMFOpen(second.handle), -1);
  ASSERT_TRUE(WaitCaptureEnd(10000));
  EXPECT_EQ(DTMFOpen(second.handle), -1);  // still open although the file has run out
  EXPECT_EQ(DTMFClose(), 0);
  EXPECT_EQ(DTMFClose(), -1);
  EXPECT_EQ(first.Keys(), "78");
  EXPECT_TRUE(second.Messages().empty());
}

TEST_F(KeypulseLibrary, FailedOpenLeavesNothingOpen) {
  const auto good = ToneSignal::Buffers(1).KeyBlocks(5, 3, '9', kLevel).Samples();
  std::string truncated = WavBytes(good).substr(0, 30);
  const std::pair<const char*, std::string> cases[] = {
      {"missing file", "wav:" + (dir_ / "none.wav").string()},
      {"not a WAV file", "wav:" + WriteFile("text.wav", "just some text, not audio")},
      {"cut inside the header", "wav:" + WriteFile("cut.wav", truncated)},
      {"stereo", "wav:" + WriteFile("stereo.wav", WavBytes(good, 8, 2))},
      {"44.1 kHz", "wav:" + WriteFile("cd.wav", WavBytes(good, 8, 1, 44100))},
      {"24 bits", "wav:" + WriteFile("24.wav", WavBytes(good, 24))},
      {"unknown source kind", "pipe:/dev/null"},
      {"no such ALSA device", "alsa:no_such_device_here"},
  };
  RecordingWindow window;
  for (const auto& [name, source] : cases) {
    setenv("KEYPULSE_SOURCE", source.c_str(), 1);
    EXPECT_EQ(DTMFOpen(window.handle), -1) << name;
    EXPECT_EQ(DTMFClose(), -1) << name << ": nothing may stay open";
  }
  UseWav("good.wav", good);
  Play(window);
  EXPECT_EQ(window.Keys(), "9");
}

TEST_F(KeypulseLibrary, CloseWithoutOpenFails) { EXPECT_EQ(DTMFClose(), -1); }

TEST_F(KeypulseLibrary, CloseStopsTheCaptureThreadBeforeReturning) {
  // Ten minutes of keys, about 2000, into a window that takes 2 ms per message: closing
  // comes long before the file ends.
  ToneSignal s = ToneSignal::Buffers(640);
  int total = 0;
  for (int b = 2; b + 4 < 640 * kBlocksPerBuffer; b += 8, ++total) s.KeyBlocks(b, 4, b % 16 ? '3' : '6', kLevel);
  UseWav("long.wav", s.Samples());
  RecordingWindow window;
  window.handlingMs = 2;
  ASSERT_EQ(DTMFOpen(window.handle), 0);
  ASSERT_TRUE(window.WaitForCount(1));
  ASSERT_EQ(DTMFClose(), 0);
  window.closed = true;
  // The thread has ended with its last message, before DTMFClose returned.
  EXPECT_TRUE(WaitCaptureEnd(0));
  EXPECT_EQ(window.afterClose, 0);
  EXPECT_LT(window.Messages().size(), size_t(total / 2));
}

TEST_F(KeypulseLibrary, AlsaDeviceOpensAndClosesWhileItRecords) {
  // The "null" PCM of alsa-lib records silence without a sound card.
  setenv("KEYPULSE_SOURCE", "alsa:null", 1);
  RecordingWindow window;
  if (DTMFOpen(window.handle) != 0) GTEST_SKIP() << "ALSA null device not available";
  EXPECT_FALSE(WaitCaptureEnd(100));  // the device keeps delivering
  EXPECT_EQ(DTMFClose(), 0);
  EXPECT_TRUE(WaitCaptureEnd(0));
  EXPECT_TRUE(window.Messages().empty());
}

}  // namespace
}  // namespace keypulse

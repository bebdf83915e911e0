#include "keypulse/Keypulse.h"

#include "keypulse/CaptureSource.h"
#include "keypulse/DtmfDecoder.h"
#include "platform/winmsg/WindowMessages.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using keypulse::CaptureSource;
using keypulse::kBufferSamples;

// One decoder per process. The debouncing and timing state of Decoder outlives each
// opening, so the first key after DTMFOpen counts from the last key of the previous one.
std::mutex ApiLock;  // DTMFOpen / DTMFClose
std::unique_ptr<CaptureSource> WaveIn;
std::unique_ptr<uint8_t[]> Buffers[2];
std::atomic<bool> Running{false};
HWND32 TargetWindow = 0;
uint32_t DtmfMessage = 0;
keypulse::DtmfDecoder Decoder;
std::thread CaptureThread;
thread_local bool OnCaptureThread = false;

std::mutex EndLock;
std::condition_variable EndSignal;
bool CaptureEnded = true;

void CaptureLoop() {
  OnCaptureThread = true;
  int next = 0;
  while (Running.load()) {
    uint8_t* buffer = Buffers[next].get();
    const keypulse::ReadResult read = WaveIn->Read(buffer);
    if (read == keypulse::ReadResult::Failed) std::fprintf(stderr, "keypulse: recording failed, decoding stops\n");
    if (read != keypulse::ReadResult::Ok || !Running.load()) break;
    const keypulse::DtmfKeys keys = Decoder.DecodeBuffer(buffer);
    for (int i = 0; i < keys.count; ++i)
      PostMessage(TargetWindow, DtmfMessage, keys.keys[i].intervalMs, (unsigned char)keys.keys[i].key);
    next ^= 1;
  }
  {
    std::lock_guard lock(EndLock);
    CaptureEnded = true;
  }
  EndSignal.notify_all();
}

}  // namespace

extern "C" KEYPULSE_API int32_t DTMFOpen(uint32_t window) {
  // A key handler on the capture thread must not reopen (nor close) the decoder it runs in.
  if (OnCaptureThread) return -1;
  std::lock_guard api(ApiLock);
  if (WaveIn) return -1;  // decoding runs already: open nothing more
  try {
    std::unique_ptr<uint8_t[]> buffers[2] = {std::make_unique<uint8_t[]>(kBufferSamples),
                                             std::make_unique<uint8_t[]>(kBufferSamples)};
    std::string error;
    std::unique_ptr<CaptureSource> device = keypulse::OpenCaptureSource(std::getenv("KEYPULSE_SOURCE"), error);
    if (!device) {
      std::fprintf(stderr, "keypulse: %s\n", error.c_str());
      return -1;  // the buffers go with this scope
    }
    const uint32_t msg = RegisterWindowMessage("DTMF_Char");
    if (msg < 0xC000) {
      device->Reset();
      device->Close();
      return -1;
    }
    WaveIn = std::move(device);
    Buffers[0] = std::move(buffers[0]);
    Buffers[1] = std::move(buffers[1]);
    TargetWindow = window;
    DtmfMessage = msg;
    CaptureEnded = false;
    Running.store(true);
    try {
      CaptureThread = std::thread(CaptureLoop);
    } catch (...) {
      Running.store(false);
      CaptureEnded = true;
      WaveIn->Reset();
      WaveIn->Close();
      WaveIn.reset();
      Buffers[0].reset();
      Buffers[1].reset();
      return -1;
    }
    return 0;
  } catch (...) {
    return -1;
  }
}

extern "C" KEYPULSE_API int32_t DTMFClose(void) {
  if (OnCaptureThread) return -1;
  std::lock_guard api(ApiLock);
  if (!WaveIn) return -1;
  // Stop the thread first so no buffer is decoded or touched once the device goes.
  Running.store(false);
  WaveIn->Interrupt();
  if (CaptureThread.joinable()) CaptureThread.join();
  bool ok = WaveIn->Reset();
  ok = WaveIn->Close() && ok;
  WaveIn.reset();
  Buffers[0].reset();
  Buffers[1].reset();
  return ok ? 0 : -1;
}

namespace keypulse {

bool WaitCaptureEnd(int timeoutMs) {
  std::unique_lock lock(EndLock);
  return EndSignal.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return CaptureEnded; });
}

}  // namespace keypulse

#pragma once
/* keypulse: decodes DTMF keys from the sound card's recording input and posts each key
 * as the registered window message "DTMF_Char" (wParam = milliseconds since the previous
 * key, lParam = the key character) to the window given to DTMFOpen.
 * The capture source is chosen by the environment variable KEYPULSE_SOURCE (see
 * keypulse/CaptureSource.h); by default the ALSA device "default". */
#include <stdint.h>

#if defined(__GNUC__)
#define KEYPULSE_API __attribute__((visibility("default")))
#else
#define KEYPULSE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Starts decoding for `window`. 0 when started; -1 when the device cannot be opened in
 * the required format, the message cannot be registered, or decoding already runs
 * (nothing more is opened then). A failed call leaves nothing open or allocated. */
KEYPULSE_API int32_t DTMFOpen(uint32_t window);

/* Stops the capture thread, waits for it, closes the device and frees the buffers.
 * 0 when done; -1 when nothing is open, or when the device failed to reset or to close
 * (it is released all the same). */
KEYPULSE_API int32_t DTMFClose(void);

#ifdef __cplusplus
}

namespace keypulse {
/* Waits until the capture thread has stopped reading (its source ended, failed or was
 * closed) and every buffer it read has been decoded; true at once when nothing runs.
 * False when `timeoutMs` passes first. For file sources, whose end comes by itself. */
KEYPULSE_API bool WaitCaptureEnd(int timeoutMs);
}  // namespace keypulse
#endif

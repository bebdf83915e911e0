#pragma once
/* Registered window messages and posting to windows, with a small C ABI so that plain
 * libraries (the DTMF decoder) can post to the console without linking Qt.
 * Names are registered once per process and get stable numbers from 0xC000 up.
 * A "window" is a 32-bit handle bound to a delivery function; the Qt side
 * (QtWindowTarget.h) binds a QObject so a posted message arrives as a Qt event. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t HWND32;

/* Called for every message posted or sent to a bound window. `sync` is 1 for SendMessage. */
typedef intptr_t (*WindowMessageSink)(void* context, uint32_t msg, uintptr_t wParam,
                                      intptr_t lParam, int sync);

/* Returns the message number for a name (0xC000..0xFFFF), the same for the same name; 0 on
 * a null or empty name or when the range is exhausted. */
uint32_t RegisterWindowMessage(const char* name);
/* Name of a registered number, or NULL. The pointer stays valid for the process. */
const char* WindowMessageName(uint32_t msg);

/* Queues a message for the window; returns 1 when delivered to a bound window, 0 otherwise.
 * Safe from any thread. */
int PostMessage(HWND32 window, uint32_t msg, uintptr_t wParam, intptr_t lParam);
/* Delivers synchronously and returns the handler's result; 0 for an unknown window. */
intptr_t SendMessage(HWND32 window, uint32_t msg, uintptr_t wParam, intptr_t lParam);

/* Binds a delivery function and returns a new non-zero handle. */
HWND32 BindWindow(WindowMessageSink sink, void* context);
/* Unbinds; waits until no delivery to this handle is in progress. */
void UnbindWindow(HWND32 window);

#ifdef __cplusplus
}
#endif

#pragma once
// Real keyboard input for the end-to-end tests: key events synthesised through
// SendInput, which reach whatever window has the focus, as the user's keys do.
#include <windows.h>

namespace qdx::e2e::shell {

// Presses and releases `key`, holding Shift around it when `shift`; false when the
// system did not take every event.
bool pressKey(WORD key, bool shift = false);

// The window that has the keyboard focus in the thread of `window`; nullptr if none.
HWND focusOf(HWND window);

// Makes `window` the foreground window, so that keys go to it; false when it is
// not within the time.
bool bringToFront(HWND window);

} // namespace qdx::e2e::shell

#pragma once
// Real keyboard and mouse input for the end-to-end tests, synthesised through
// SendInput: keys reach whatever window has the focus, as the user's keys do.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace qdx::e2e::shell {

// Presses and releases `key`, holding Shift around it when `shift`; false when the
// system did not take every event.
bool pressKey(WORD key, bool shift = false);
// Presses and releases `key` `times` times in one batch: the system queues them all
// before the first reaches any window, as keys typed ahead of a slow program are.
bool pressKeyTimes(WORD key, int times);
// The same with `modifier` (VK_MENU, VK_CONTROL, ...) held around it; none when 0.
bool pressChord(WORD modifier, WORD key);

// The window that has the keyboard focus in the thread of `window`; nullptr if none.
HWND focusOf(HWND window);

// Makes `window` the foreground window, so that keys go to it; a failure naming the
// foreground window when it is not within the time. Asked of Windows first, then by
// a click on its caption.
::testing::AssertionResult bringToFront(HWND window);

// A left click on the window's caption, as the user activates it; false when no part
// of the caption can be seen there or the system did not take the events.
bool clickCaption(HWND window);

// The foreground window, for a failure's message: class, title and process.
std::string foregroundName();

} // namespace qdx::e2e::shell

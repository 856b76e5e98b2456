#pragma once
// Display scaling: the process declares itself per-monitor aware, and each window
// learns the dpi of the monitor it is on.
#include <windows.h>

namespace qdx::vcl {

// Before any window exists. Per-monitor (v2 where the system has it), else
// system-wide awareness; the manifest declares none.
void DeclareDpiAwareness();

// The window's dpi; where Windows cannot tell it per window, the screen's.
int WindowDpi(HWND window);

} // namespace qdx::vcl

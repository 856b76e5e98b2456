#pragma once
// Display scaling: the process declares itself per-monitor aware, and each window
// learns the dpi of the monitor it is on.
#include <windows.h>

#include <optional>

namespace qdx::vcl {

// Before any window exists. Per-monitor (v2 where the system has it), else
// system-wide awareness; the manifest declares none.
void declareDpiAwareness();

// The calls the declaration makes, behind one seam, so that the choice among them can
// be tried with stand-ins.
class DpiAwarenessCalls {
  public:
    virtual ~DpiAwarenessCalls() = default;
    // SetProcessDpiAwarenessContext's answer; nullopt where user32 lacks it.
    virtual std::optional<BOOL> setContext(HANDLE context) = 0;
    virtual BOOL setAware() = 0; // SetProcessDPIAware
    virtual DWORD lastError() = 0;
};
void declareDpiAwareness(DpiAwarenessCalls& calls);

// The awareness contexts, as user32 defines them.
inline const HANDLE PerMonitorAwareV2Context = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
inline const HANDLE PerMonitorAwareContext = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));

// The window's dpi; where Windows cannot tell it per window, the screen's.
int windowDpi(HWND window);

// WM_GETDPISCALEDSIZE (Windows 10 1703), which headers for Windows 7 lack.
inline constexpr UINT WmGetDpiScaledSize = 0x02E4;

// The outer size `window` (top-level, no menu) needs at `dpi` around a client area
// of `client`, with the frame the system will draw there. False where the system
// cannot tell (before Windows 10 1607).
bool windowSizeAtDpi(HWND window, SIZE client, int dpi, SIZE& size);

// The calls that choice makes, behind one seam, so that each system's answers can be
// tried with stand-ins: GetWindowDpiAwarenessContext, AreDpiAwarenessContextsEqual and
// AdjustWindowRectExForDpi.
class WindowFrameCalls {
  public:
    virtual ~WindowFrameCalls() = default;
    // False where user32 lacks any of the three (before Windows 10 1607).
    virtual bool available() = 0;
    virtual HANDLE windowContext(HWND window) = 0;
    virtual BOOL contextsEqual(HANDLE a, HANDLE b) = 0;
    virtual BOOL adjustForDpi(RECT* rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi) = 0;
};
bool windowSizeAtDpi(HWND window, SIZE client, int dpi, SIZE& size, WindowFrameCalls& calls);

} // namespace qdx::vcl

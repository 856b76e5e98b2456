#include "dpi.h"

#include "dpi_scale.h"
#include "system_library.h"

namespace qdx::vcl {

namespace {

// Declared here rather than taken from the headers: older SDKs and the i686 import
// libraries may not carry them, and Windows before 10 lacks the functions.
using SetProcessDpiAwarenessContextFn = BOOL(WINAPI*)(HANDLE);
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

template <class Fn> Fn User32Function(const char* name) {
    const HMODULE user32 = ::GetModuleHandleA("user32.dll");
    return user32 != nullptr ? qdx::win::procAddress<Fn>(user32, name) : nullptr;
}

} // namespace

void DeclareDpiAwareness() {
    DeclareDpiAwareness(
        {User32Function<SetProcessDpiAwarenessContextFn>("SetProcessDpiAwarenessContext"),
         &::SetProcessDPIAware, &::GetLastError});
}

void DeclareDpiAwareness(const DpiAwarenessCalls& calls) {
    if (calls.SetContext != nullptr) {
        if (calls.SetContext(PerMonitorAwareV2Context)) {
            return;
        }
        // Already declared (access denied) stays as it is; Windows 10 before 1703
        // knows only the first per-monitor version.
        if (calls.LastError() == ERROR_ACCESS_DENIED || calls.SetContext(PerMonitorAwareContext)) {
            return;
        }
    }
    calls.SetAware();
}

int WindowDpi(HWND window) {
    static const auto getDpi = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpi != nullptr && window != nullptr) {
        if (const UINT dpi = getDpi(window); dpi != 0) {
            return static_cast<int>(dpi);
        }
    }
    const HDC screen = ::GetDC(nullptr);
    if (screen == nullptr) {
        return DesignDpi;
    }
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : DesignDpi;
}

} // namespace qdx::vcl

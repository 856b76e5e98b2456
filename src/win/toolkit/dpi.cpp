#include "dpi.h"

#include "dpi_scale.h"
#include "system_library.h"
#include "unique_any.h"

namespace qdx::vcl {

namespace {

// Declared here rather than taken from the headers: older SDKs and the i686 import
// libraries may not carry them, and Windows before 10 lacks the functions.
using SetProcessDpiAwarenessContextFn = BOOL(WINAPI*)(HANDLE);
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetWindowDpiAwarenessContextFn = HANDLE(WINAPI*)(HWND);
using AreDpiAwarenessContextsEqualFn = BOOL(WINAPI*)(HANDLE, HANDLE);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

template <class Fn> Fn user32Function(const char* name) {
    const HMODULE user32 = ::GetModuleHandleA("user32.dll");
    return user32 != nullptr ? qdx::win::procAddress<Fn>(user32, name) : nullptr;
}

} // namespace

void declareDpiAwareness() {
    class SystemCalls final : public DpiAwarenessCalls {
      public:
        std::optional<BOOL> setContext(HANDLE context) override {
            static const auto set =
                user32Function<SetProcessDpiAwarenessContextFn>("SetProcessDpiAwarenessContext");
            return set != nullptr ? std::optional<BOOL>(set(context)) : std::nullopt;
        }
        BOOL setAware() override { return ::SetProcessDPIAware(); }
        DWORD lastError() override { return ::GetLastError(); }
    };
    SystemCalls calls;
    declareDpiAwareness(calls);
}

void declareDpiAwareness(DpiAwarenessCalls& calls) {
    if (const std::optional<BOOL> v2 = calls.setContext(PerMonitorAwareV2Context)) {
        if (*v2) {
            return;
        }
        // Already declared (access denied) stays as it is; Windows 10 before 1703
        // knows only the first per-monitor version.
        if (calls.lastError() == ERROR_ACCESS_DENIED ||
            calls.setContext(PerMonitorAwareContext).value_or(FALSE)) {
            return;
        }
    }
    calls.setAware();
}

int windowDpi(HWND window) {
    static const auto getDpi = user32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpi != nullptr && window != nullptr) {
        if (const UINT dpi = getDpi(window); dpi != 0) {
            return static_cast<int>(dpi);
        }
    }
    const qdx::win::unique_window_dc screen = qdx::win::getDc(nullptr);
    if (!screen) {
        return DesignDpi;
    }
    const int dpi = ::GetDeviceCaps(screen.get().dc, LOGPIXELSY);
    return dpi > 0 ? dpi : DesignDpi;
}

bool windowSizeAtDpi(HWND window, SIZE client, int dpi, SIZE& size) {
    class SystemCalls final : public WindowFrameCalls {
      public:
        bool available() override {
            return windowContext_ != nullptr && contextsEqual_ != nullptr &&
                   adjustForDpi_ != nullptr;
        }
        HANDLE windowContext(HWND window) override { return windowContext_(window); }
        BOOL contextsEqual(HANDLE a, HANDLE b) override { return contextsEqual_(a, b); }
        BOOL adjustForDpi(RECT* rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi) override {
            return adjustForDpi_(rect, style, menu, exStyle, dpi);
        }

      private:
        GetWindowDpiAwarenessContextFn windowContext_ =
            user32Function<GetWindowDpiAwarenessContextFn>("GetWindowDpiAwarenessContext");
        AreDpiAwarenessContextsEqualFn contextsEqual_ =
            user32Function<AreDpiAwarenessContextsEqualFn>("AreDpiAwarenessContextsEqual");
        AdjustWindowRectExForDpiFn adjustForDpi_ =
            user32Function<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi");
    };
    static SystemCalls calls;
    return windowSizeAtDpi(window, client, dpi, size, calls);
}

bool windowSizeAtDpi(HWND window, SIZE client, int dpi, SIZE& size, WindowFrameCalls& calls) {
    if (!calls.available() || dpi <= 0) {
        return false;
    }
    RECT frame{0, 0, client.cx, client.cy};
    if (calls.contextsEqual(calls.windowContext(window), PerMonitorAwareV2Context)) {
        // Per-monitor v2: the system scales the frame with the window's dpi.
        const auto style = static_cast<DWORD>(::GetWindowLongPtrA(window, GWL_STYLE));
        const auto exStyle = static_cast<DWORD>(::GetWindowLongPtrA(window, GWL_EXSTYLE));
        if (!calls.adjustForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi))) {
            return false;
        }
    } else {
        // Per-monitor v1 and the rest: the frame keeps the thickness it has now. Wine 8
        // refuses v2, so its windows come here; its AdjustWindowRectExForDpi would
        // scale the caption (22 px at 96 dpi, 31 at 144) that they keep at 22. Wine 10
        // takes v2 but gives the window the v1 context, so its windows come here too.
        RECT outer{};
        RECT inner{};
        if (!::GetWindowRect(window, &outer) || !::GetClientRect(window, &inner)) {
            return false;
        }
        frame.right += (outer.right - outer.left) - inner.right;
        frame.bottom += (outer.bottom - outer.top) - inner.bottom;
    }
    size = {frame.right - frame.left, frame.bottom - frame.top};
    return true;
}

} // namespace qdx::vcl

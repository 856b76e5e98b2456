#pragma once
// The display scale a test runs the program at, and this process's view of it.
#include <windows.h>

#include "unique_any.h"
#include "window_layout.h"

namespace qdx::e2e::shell {

// The prefix's display scale, which every Wine process reads as it starts (from
// "LogPixels" in HKCU\Control Panel\Desktop; the running wineserver and desktop
// need no restart). What was there before comes back when the switch ends,
// whatever the test's outcome.
class PrefixDpi {
  public:
    explicit PrefixDpi(int dpi) {
        if (::RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0,
                              KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key_.put(),
                              nullptr) != ERROR_SUCCESS) {
            key_.reset();
            return;
        }
        DWORD size = sizeof previous_;
        hadValue_ = ::RegQueryValueExA(key_.get(), kValue, nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(&previous_), &size) == ERROR_SUCCESS;
        set_ = write(static_cast<DWORD>(dpi));
    }
    ~PrefixDpi() {
        if (!key_) {
            return;
        }
        if (hadValue_) {
            write(previous_);
        } else {
            ::RegDeleteValueA(key_.get(), kValue);
        }
    }
    PrefixDpi(const PrefixDpi&) = delete;
    PrefixDpi& operator=(const PrefixDpi&) = delete;

    bool set() const { return set_; }

  private:
    static constexpr const char* kKey = "Control Panel\\Desktop";
    static constexpr const char* kValue = "LogPixels";

    bool write(DWORD dpi) const {
        return ::RegSetValueExA(key_.get(), kValue, 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&dpi), sizeof dpi) == ERROR_SUCCESS;
    }

    win::unique_hkey key_;
    DWORD previous_ = kDesignDpi;
    bool hadValue_ = false;
    bool set_ = false;
};

// This process reads the window's coordinates and pixels as they are on screen,
// unscaled, whatever the window's dpi.
inline void readUnscaled() {
    using SetThreadContext = HANDLE(WINAPI*)(HANDLE);
    const auto set = reinterpret_cast<SetThreadContext>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("user32.dll"), "SetThreadDpiAwarenessContext")));
    const auto perMonitorV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
    const auto perMonitor = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));
    if (set == nullptr || (set(perMonitorV2) == nullptr && set(perMonitor) == nullptr)) {
        ::SetProcessDPIAware();
    }
}

} // namespace qdx::e2e::shell

#pragma once
// Test support: a top-level window on the calling thread, destroyed with the object.
// The plain one stands in for the main window whose caption the discovery may
// rewrite; one of a named class stands in for the application window
// ("QdxApplication") or any other window of the thread.
#include <windows.h>

#include <string>

#include "unique_any.h"

namespace qdx::test {

inline constexpr const char* TestWindowCaption = "Link test main window";

// Lets the calling thread's waiting messages run.
inline void pumpMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

class TestWindow {
  public:
    // A hidden STATIC window captioned TestWindowCaption.
    TestWindow()
        : window_(::CreateWindowExA(0, "STATIC", TestWindowCaption, WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                    100, nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr)) {}

    TestWindow(const wchar_t* className, bool visible) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = className;
        // A second registration of the same class fails harmlessly.
        ::RegisterClassW(&wc);
        window_.reset(::CreateWindowExW(0, className, className, WS_OVERLAPPEDWINDOW, 10, 10, 200,
                                        120, nullptr, nullptr, ::GetModuleHandleW(nullptr),
                                        nullptr));
        if (window_ && visible) {
            ::ShowWindow(window_.get(), SW_SHOWNOACTIVATE);
        }
        pumpMessages();
    }

    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    ~TestWindow() {
        if (window_) {
            window_.reset();
            pumpMessages();
        }
    }

    HWND get() const { return window_.get(); }

    std::string caption() const {
        char text[256] = {};
        ::GetWindowTextA(window_.get(), text, static_cast<int>(sizeof text));
        return text;
    }

  private:
    qdx::win::unique_hwnd window_;
};

} // namespace qdx::test

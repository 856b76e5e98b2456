#pragma once
// A plain hidden top-level window that stands in for the main window whose
// caption the discovery may rewrite.
#include <windows.h>

#include <string>

namespace qdx::test {

inline constexpr const char* TestWindowCaption = "Link test main window";

class TestWindow {
  public:
    TestWindow()
        : hwnd_(::CreateWindowExA(0, "STATIC", TestWindowCaption, WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                  100, nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr)) {}
    ~TestWindow() {
        if (hwnd_ != nullptr) {
            ::DestroyWindow(hwnd_);
        }
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND handle() const { return hwnd_; }

    std::string caption() const {
        char text[256] = {};
        ::GetWindowTextA(hwnd_, text, static_cast<int>(sizeof text));
        return text;
    }

  private:
    HWND hwnd_;
};

} // namespace qdx::test

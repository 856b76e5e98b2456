#pragma once
// Test support: top-level windows on the calling thread, destroyed with the object.
#include <windows.h>

namespace qdx::test {

class TestWindow {
  public:
    TestWindow() = default;
    // className is "QdxApplication" for the application window, anything else for
    // an ordinary one.
    TestWindow(const wchar_t* className, bool visible);
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    ~TestWindow();

    HWND get() const { return window_; }

  private:
    HWND window_ = nullptr;
};

// Lets the calling thread's waiting messages run.
void pumpMessages();

} // namespace qdx::test

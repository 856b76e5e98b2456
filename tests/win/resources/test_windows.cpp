/*
 * Creates plain top-level windows for the tests and empties the thread's message queue after each
 * creation and destruction, so that what these steps post is dealt with before the test goes on. A
 * window has to be destroyed on the thread that created it.
 */
#include "test_windows.h"

namespace qdx::test {
namespace {

void registerClass(const wchar_t* className) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    // A second registration of the same class fails harmlessly.
    ::RegisterClassW(&wc);
}

} // namespace

TestWindow::TestWindow(const wchar_t* className, bool visible) {
    registerClass(className);
    window_ = ::CreateWindowExW(0, className, className, WS_OVERLAPPEDWINDOW, 10, 10, 200, 120,
                                nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (window_ != nullptr && visible) {
        ::ShowWindow(window_, SW_SHOWNOACTIVATE);
    }
    pumpMessages();
}

TestWindow::~TestWindow() {
    if (window_ != nullptr) {
        ::DestroyWindow(window_);
        pumpMessages();
    }
}

// Handles what is queued for the calling thread and returns as soon as nothing is left; it does
// not wait.
void pumpMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

} // namespace qdx::test

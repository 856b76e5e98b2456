/*
 * Keeps a window open on its own thread and counts the WM_CLOSE messages it gets. The window is
 * created, served and destroyed in `run`, because a window belongs to the thread that made it. The
 * other threads see it only through atomics, and the destructor ends the message loop with
 * WM_QUIT.
 */
#pragma once
// A window titled like one of the adaptor's other applications that takes WM_CLOSE
// and stays, on a thread of its own.
#include <windows.h>

#include <atomic>
#include <thread>

#include "uidrive.h"

namespace fm {

inline constexpr wchar_t StubbornSiblingTitle[] = L"Quillomem";

// A window of the adaptor's other applications that takes WM_CLOSE and stays.
class StubbornSibling {
  public:
    StubbornSibling() {
        thread_ = std::thread([this] { run(); });
        // `run` stores the thread id and the window before `ready_`, so both are final once this
        // is seen as true; `window()` is still null if creation failed.
        qdx::uidrive::waitUntil([&] { return ready_.load(); }, std::chrono::seconds(10));
    }
    StubbornSibling(const StubbornSibling&) = delete;
    StubbornSibling& operator=(const StubbornSibling&) = delete;
    ~StubbornSibling() {
        ::PostThreadMessageW(threadId_.load(), WM_QUIT, 0, 0);
        // The window holds a pointer to this object, so the thread must be finished before the
        // members go.
        thread_.join();
    }

    HWND window() const { return window_.load(); }
    int closesAsked() const { return closes_.load(); }

  private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_CLOSE) {
            auto* self =
                reinterpret_cast<StubbornSibling*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            // The pointer is set only after CreateWindowExW returns; a WM_CLOSE before that is
            // swallowed uncounted.
            if (self) {
                ++self->closes_;
            }
            // DefWindowProcW would destroy the window on WM_CLOSE, so the message must not reach
            // it.
            return 0; // and stays open
        }
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }

    void run() {
        threadId_ = ::GetCurrentThreadId();
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = proc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"FmStubbornSibling";
        ::RegisterClassW(&windowClass);
        HWND hwnd = ::CreateWindowExW(0, windowClass.lpszClassName, StubbornSiblingTitle,
                                      WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200, 80, nullptr,
                                      nullptr, windowClass.hInstance, nullptr);
        if (hwnd) {
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        }
        window_ = hwnd;
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the queue exists before ready
        ready_ = true;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            ::DispatchMessageW(&msg);
        }
        if (hwnd) {
            ::DestroyWindow(hwnd);
        }
    }

    // Started in the constructor's body, when the atomics declared below are already initialized.
    std::thread thread_;
    std::atomic<DWORD> threadId_{0};
    std::atomic<HWND> window_{nullptr};
    std::atomic<int> closes_{0};
    std::atomic<bool> ready_{false};
};

} // namespace fm

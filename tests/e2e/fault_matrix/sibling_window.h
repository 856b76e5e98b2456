#pragma once
// A window titled like one of the adaptor's other applications, on a thread of its
// own: by default it takes WM_CLOSE and stays; it may instead act inside its WM_CLOSE
// (as another program would, while the upgrade waits for it) and then close.
#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

#include "uidrive.h"

namespace fm {

inline constexpr wchar_t SiblingTitle[] = L"Quillomem";

class SiblingWindow {
  public:
    // `onClose` runs on the sibling's thread inside its WM_CLOSE, before it closes.
    explicit SiblingWindow(std::function<void()> onClose = {}, bool staysOpen = true)
        : onClose_(std::move(onClose)), staysOpen_(staysOpen) {
        thread_ = std::thread([this] { run(); });
        qdx::uidrive::waitUntil([&] { return ready_.load(); }, std::chrono::seconds(10));
    }
    SiblingWindow(const SiblingWindow&) = delete;
    SiblingWindow& operator=(const SiblingWindow&) = delete;
    ~SiblingWindow() {
        ::PostThreadMessageW(threadId_.load(), WM_QUIT, 0, 0);
        thread_.join();
    }

    HWND window() const { return window_.load(); }
    int closesAsked() const { return closes_.load(); }

  private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_CLOSE) {
            auto* self = reinterpret_cast<SiblingWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            if (self == nullptr) {
                return 0;
            }
            ++self->closes_;
            if (self->onClose_) {
                self->onClose_();
            }
            if (!self->staysOpen_) {
                ::DestroyWindow(hwnd);
                self->window_ = nullptr;
            }
            return 0;
        }
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }

    void run() {
        threadId_ = ::GetCurrentThreadId();
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = proc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"FmSiblingWindow";
        ::RegisterClassW(&windowClass);
        HWND hwnd = ::CreateWindowExW(0, windowClass.lpszClassName, SiblingTitle,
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
        if (const HWND left = window_.load()) {
            ::DestroyWindow(left);
        }
    }

    std::function<void()> onClose_;
    bool staysOpen_ = true;
    std::thread thread_;
    std::atomic<DWORD> threadId_{0};
    std::atomic<HWND> window_{nullptr};
    std::atomic<int> closes_{0};
    std::atomic<bool> ready_{false};
};

} // namespace fm

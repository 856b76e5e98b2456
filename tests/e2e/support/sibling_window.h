#pragma once
// A window titled like one of the adaptor's other applications, on a thread of its
// own. Asked to close, it runs `onClose` inside its WM_CLOSE (as another program
// would while the upgrade waits for it), then closes, stays open, or hangs there
// for good like an application that has stopped answering; or it closes a moment
// later, once it has told every top-level window that it goes and each has answered,
// as many applications do on their way out.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <utility>

#include "program_texts.h"
#include "unique_any.h"

namespace qdx::e2e {

enum class SiblingAnswer { closes, staysOpen, hangs, broadcastsThenCloses };

class SiblingWindow {
  public:
    explicit SiblingWindow(const wchar_t* title = kSiblingTitles[4],
                           SiblingAnswer answer = SiblingAnswer::staysOpen,
                           std::function<void()> onClose = {}, int left = 20)
        : title_(title), answer_(answer), onClose_(std::move(onClose)), left_(left) {
        std::future<void> ready = ready_.get_future();
        thread_ = std::thread([this] { run(); });
        ready.wait_for(std::chrono::seconds(10));
    }
    SiblingWindow(const SiblingWindow&) = delete;
    SiblingWindow& operator=(const SiblingWindow&) = delete;
    ~SiblingWindow() {
        ::PostThreadMessageW(threadId_.load(), WM_QUIT, 0, 0);
        // A hung window's thread never returns; the process ends it.
        if (answer_ == SiblingAnswer::hangs) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }

    HWND window() const { return window_.load(); }
    int closesAsked() const { return closes_.load(); }

  private:
    static constexpr UINT GoingMessage = WM_APP + 1;

    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<SiblingWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (message == GoingMessage && self != nullptr) {
            // Waits for every window's answer, as SendMessage does; a window that has
            // not looked at its messages for seconds (a test's own) is passed over.
            ::SendMessageTimeoutW(HWND_BROADCAST, ::RegisterWindowMessageW(L"QdxSiblingGoing"), 0,
                                  0, SMTO_NORMAL | SMTO_ABORTIFHUNG, 20000, nullptr);
            self->window_ = nullptr;
            self->owner_.reset();
            return 0;
        }
        if (message != WM_CLOSE || self == nullptr) {
            return ::DefWindowProcW(hwnd, message, wParam, lParam);
        }
        ++self->closes_;
        if (self->onClose_) {
            self->onClose_();
        }
        if (self->answer_ == SiblingAnswer::hangs) {
            for (;;) {
                ::Sleep(INFINITE);
            }
        }
        if (self->answer_ == SiblingAnswer::broadcastsThenCloses) {
            ::PostMessageW(hwnd, GoingMessage, 0, 0);
        }
        if (self->answer_ == SiblingAnswer::closes) {
            self->window_ = nullptr;
            self->owner_.reset();
        }
        return 0;
    }

    void run() {
        threadId_ = ::GetCurrentThreadId();
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = proc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        windowClass.lpszClassName = L"QdxSiblingWindow";
        // Registered by the first of them; the others find the class there.
        ::RegisterClassW(&windowClass);
        owner_.reset(::CreateWindowExW(0, windowClass.lpszClassName, title_,
                                       WS_OVERLAPPEDWINDOW | WS_VISIBLE, left_, 20, 200, 80,
                                       nullptr, nullptr, windowClass.hInstance, nullptr));
        if (owner_) {
            ::SetWindowLongPtrW(owner_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        }
        window_ = owner_.get();
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the queue exists before ready
        ready_.set_value();
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        owner_.reset();
    }

    const wchar_t* title_;
    SiblingAnswer answer_;
    std::function<void()> onClose_;
    int left_;
    std::promise<void> ready_;
    std::thread thread_;
    std::atomic<DWORD> threadId_{0};
    win::unique_hwnd owner_; // touched on the window's own thread only
    std::atomic<HWND> window_{nullptr};
    std::atomic<int> closes_{0};
};

} // namespace qdx::e2e

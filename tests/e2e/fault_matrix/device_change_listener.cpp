/*
 * Runs a hidden window and its message loop on a thread of its own and records a label's text at
 * each WM_DEVICECHANGE. The constructor waits up to 10 seconds for that thread to report its
 * window. The window thread appends to the list and callers copy it, both under the mutex.
 * Destruction posts WM_CLOSE, whose default handling destroys the window and so ends the loop,
 * then joins the thread.
 */
#include "device_change_listener.h"

#include <array>

namespace fm {
namespace {
constexpr wchar_t ClassName[] = L"FmDeviceChangeListener";
}

DeviceChangeListener::DeviceChangeListener(HWND phaseLabel) : phaseLabel_(phaseLabel) {
    ready_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this] { run(); });
    ::WaitForSingleObject(ready_, 10000);
}

DeviceChangeListener::~DeviceChangeListener() {
    if (window_) {
        ::PostMessageW(window_, WM_CLOSE, 0, 0);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    ::CloseHandle(ready_);
}

std::vector<std::wstring> DeviceChangeListener::arrivals() const {
    std::lock_guard lock(mutex_);
    return arrivals_;
}

int DeviceChangeListener::countDuring(const std::wstring& phase) const {
    int n = 0;
    // Iterates over a copy, so the lock is not held while comparing.
    for (const auto& label : arrivals()) {
        n += label == phase ? 1 : 0;
    }
    return n;
}

LRESULT CALLBACK DeviceChangeListener::windowProc(HWND hwnd, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
    // Null for messages that arrive before WM_NCCREATE has stored the pointer.
    auto* self = reinterpret_cast<DeviceChangeListener*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        break;
    }
    case WM_DEVICECHANGE:
        if (self) {
            // The window manager's copy: never waits for the busy program.
            std::array<wchar_t, 128> text{};
            const int n = ::InternalGetWindowText(self->phaseLabel_, text.data(),
                                                  static_cast<int>(text.size()));
            std::lock_guard lock(self->mutex_);
            // An empty or unreadable label still adds an entry, an empty string; text beyond 127
            // characters is cut.
            self->arrivals_.emplace_back(text.data(), static_cast<std::size_t>(n > 0 ? n : 0));
        }
        return TRUE;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

void DeviceChangeListener::run() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &DeviceChangeListener::windowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = ClassName;
    ::RegisterClassW(&wc); // a second listener finds the class registered already
    // Broadcasts reach top-level windows only, so a message-only window would receive none.
    window_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, ClassName, L"fault matrix listener", WS_POPUP, 0,
                                0, 1, 1, nullptr, nullptr, wc.hInstance, this);
    ::SetEvent(ready_);
    if (!window_) {
        return;
    }
    MSG msg;
    // Ends on WM_QUIT (0) and on an error (-1).
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

} // namespace fm

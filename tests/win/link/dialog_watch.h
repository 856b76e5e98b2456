#pragma once
// Watches this process for a message box while a step runs: a box would block the
// test, so the watch closes it and reports that one appeared.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace qdx::test {

class DialogWatch {
  public:
    DialogWatch() : thread_([this] { watch(); }) {}
    ~DialogWatch() { stop(); }
    DialogWatch(const DialogWatch&) = delete;
    DialogWatch& operator=(const DialogWatch&) = delete;

    // Stops watching; true when a message box appeared.
    bool stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return seen_;
    }

  private:
    static BOOL CALLBACK closeIfDialog(HWND hwnd, LPARAM param) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(hwnd, &pid);
        char cls[16] = {};
        ::GetClassNameA(hwnd, cls, static_cast<int>(sizeof cls));
        if (pid == ::GetCurrentProcessId() && lstrcmpA(cls, "#32770") == 0) {
            reinterpret_cast<DialogWatch*>(param)->seen_ = true;
            ::PostMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
            ::PostMessageA(hwnd, WM_COMMAND, IDOK, 0);
        }
        return TRUE;
    }

    void watch() {
        while (!stop_) {
            ::EnumWindows(&closeIfDialog, reinterpret_cast<LPARAM>(this));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<bool> seen_{false};
    std::thread thread_;
};

} // namespace qdx::test

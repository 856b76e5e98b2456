#pragma once
// A hidden top-level window of the test process that receives the same
// WM_DEVICECHANGE broadcasts as the program, and notes what the program's phase
// label showed at each arrival.
#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fm {

class DeviceChangeListener {
  public:
    // `phaseLabel` is the control whose text is noted at each arrival.
    explicit DeviceChangeListener(HWND phaseLabel);
    DeviceChangeListener(const DeviceChangeListener&) = delete;
    DeviceChangeListener& operator=(const DeviceChangeListener&) = delete;
    ~DeviceChangeListener();

    // The label's text at each broadcast received so far.
    std::vector<std::wstring> arrivals() const;
    int countDuring(const std::wstring& phase) const;

  private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void run();

    HWND phaseLabel_;
    HWND window_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::wstring> arrivals_;
    std::thread thread_;
    HANDLE ready_ = nullptr;
};

} // namespace fm

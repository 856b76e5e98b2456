#pragma once
// Test support: finds the message box that this process shows, records what it
// looks like and closes it with a chosen button, from a thread of its own, while
// the test's thread sits in the box's modal loop.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace qdx::test {

struct BoxSnapshot {
    bool seen = false;
    std::wstring text;
    std::wstring caption;
    HWND owner = nullptr;
    HICON icon = nullptr;
    std::vector<int> buttonIds; // in ascending order
    // Enabled state of the windows the test asked about, while the box was open.
    std::vector<bool> watchedEnabled;
};

class BoxWatcher {
  public:
    // Starts watching at once; `answer` is the button id that closes the box.
    explicit BoxWatcher(int answer = IDOK, std::vector<HWND> watched = {});
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;
    ~BoxWatcher();

    // Stops watching (a box that has not appeared by now is not waited for) and
    // returns what was seen.
    BoxSnapshot finish();

  private:
    void run();

    int answer_;
    std::vector<HWND> watched_;
    std::atomic<bool> stop_{false};
    BoxSnapshot snapshot_;
    std::thread thread_;
};

// This process's top-level window of class "#32770", if any.
HWND findOwnMessageBox();

} // namespace qdx::test

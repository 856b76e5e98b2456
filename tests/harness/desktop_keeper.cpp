// Keeps the test prefix's Wine desktop open while the harness is up. Wine closes its
// virtual desktop about a second after the last process using it ends, and a
// process that starts while the desktop closes creates its windows on an X window
// that is gone (BadWindow, and the process dies). Between two tests that gap is
// common wherever processes start slowly. Its only window is message-only, so no
// test that lists or broadcasts to top-level windows meets it. It runs until the
// harness ends the prefix's processes.
#include <windows.h>

#include <cstdio>

int main() {
    HWND window = ::CreateWindowExW(0, L"STATIC", L"qdx desktop keeper", 0, 0, 0, 0, 0,
                                    HWND_MESSAGE, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr || ::GetDesktopWindow() == nullptr) {
        return 1;
    }
    // The harness waits for this line before it lets any test run.
    std::puts("ready");
    std::fflush(stdout);
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::DispatchMessageW(&msg);
    }
    return 0;
}

/*
 * Turns key presses and caption clicks into SendInput events and brings a window to the foreground
 * so that it receives them. The key functions build one array of down and up events and hand it
 * over in a single call, so other input cannot slip in between. Since keys follow the focus, call
 * bringToFront before pressing any; it polls the foreground window and falls back on clickCaption.
 */
#include "key_input.h"

#include <chrono>
#include <string>
#include <vector>

#include "uidrive.h"

namespace qdx::e2e::shell {

namespace {

INPUT keyEvent(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

INPUT mouseEvent(DWORD flags, LONG x = 0, LONG y = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = x;
    input.mi.dy = y;
    input.mi.dwFlags = flags;
    return input;
}

} // namespace

bool clickCaption(HWND window) {
    RECT frame{};
    if (!::GetWindowRect(window, &frame)) {
        return false;
    }
    // In screen coordinates, a third of the way along the caption and halfway down it: a frame
    // from 100 to 400 gives x = 200.
    const POINT at{frame.left + (frame.right - frame.left) / 3,
                   frame.top + ::GetSystemMetrics(SM_CYFRAME) +
                       ::GetSystemMetrics(SM_CYCAPTION) / 2};
    // Only where the window itself says its caption is: a click elsewhere could press
    // a control or a window above it.
    DWORD_PTR hit = HTNOWHERE;
    // The timeout keeps a hung window from blocking the test, and WindowFromPoint rules out
    // another window covering the point.
    if (!::SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y), SMTO_ABORTIFHUNG,
                               1000, &hit) ||
        hit != HTCAPTION || ::WindowFromPoint(at) != window) {
        return false;
    }
    const int width = ::GetSystemMetrics(SM_CXSCREEN);
    const int height = ::GetSystemMetrics(SM_CYSCREEN);
    if (width <= 1 || height <= 1) {
        return false;
    }
    // Absolute coordinates run from 0 to 65535 across the primary screen.
    const LONG x = ::MulDiv(at.x, 65535, width - 1);
    // MulDiv rounds to the nearest: on a screen 768 high, y = 20 becomes 20 * 65535 / 767, that is
    // 1709.
    const LONG y = ::MulDiv(at.y, 65535, height - 1);
    // The button events carry no position, so the move must come first.
    INPUT events[] = {mouseEvent(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, x, y),
                      mouseEvent(MOUSEEVENTF_LEFTDOWN), mouseEvent(MOUSEEVENTF_LEFTUP)};
    return ::SendInput(3, events, sizeof(INPUT)) == 3;
}

bool pressKey(WORD key, bool shift) {
    return pressChord(shift ? VK_SHIFT : 0, key);
}

bool pressChord(WORD modifier, WORD key) {
    std::vector<INPUT> events;
    if (modifier != 0) {
        events.push_back(keyEvent(modifier, false));
    }
    events.push_back(keyEvent(key, false));
    events.push_back(keyEvent(key, true));
    if (modifier != 0) {
        // The modifier goes up last, so Shift+Tab is Shift down, Tab down, Tab up, Shift up.
        events.push_back(keyEvent(modifier, true));
    }
    return ::SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT)) ==
           events.size();
}

bool pressKeyTimes(WORD key, int times) {
    std::vector<INPUT> events;
    for (int i = 0; i < times; ++i) {
        events.push_back(keyEvent(key, false));
        events.push_back(keyEvent(key, true));
    }
    return ::SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT)) ==
           events.size();
}

HWND focusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
    // Thread 0 would make GetGUIThreadInfo describe the foreground thread, so a window that is
    // gone must give nullptr instead.
    return thread != 0 && ::GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

::testing::AssertionResult bringToFront(HWND window) {
    using namespace std::chrono_literals;
    const auto clickAfter = std::chrono::steady_clock::now() + 1s;
    bool clicked = false;
    const bool inFront = uidrive::waitUntil(
        [&] {
            if (::GetForegroundWindow() == window) {
                return true;
            }
            ::SetForegroundWindow(window);
            // Windows lets a process that did not get the last input take the
            // foreground only in some cases, and may say yes and not do it; a click
            // on the window always activates it.
            if (!clicked && std::chrono::steady_clock::now() >= clickAfter) {
                // A click that could not be made is tried again at the next poll; one that was
                // sent is not repeated.
                clicked = clickCaption(window);
            }
            return false;
        },
        5s);
    if (inFront) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "foreground: " << foregroundName();
}

std::string foregroundName() {
    const HWND foreground = ::GetForegroundWindow();
    // Windows can report no foreground window, for instance while activation is changing.
    if (foreground == nullptr) {
        return "no window";
    }
    const uidrive::WindowInfo info = uidrive::describeWindow(foreground);
    return uidrive::toUtf8(info.className) + " \"" + uidrive::toUtf8(info.caption) +
           "\" of process " + std::to_string(info.pid);
}

} // namespace qdx::e2e::shell

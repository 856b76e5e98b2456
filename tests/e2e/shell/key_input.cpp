#include "key_input.h"

#include <chrono>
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

} // namespace

bool pressKey(WORD key, bool shift) {
    std::vector<INPUT> events;
    if (shift) {
        events.push_back(keyEvent(VK_SHIFT, false));
    }
    events.push_back(keyEvent(key, false));
    events.push_back(keyEvent(key, true));
    if (shift) {
        events.push_back(keyEvent(VK_SHIFT, true));
    }
    return ::SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT)) ==
           events.size();
}

HWND focusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
    return thread != 0 && ::GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

bool bringToFront(HWND window) {
    using namespace std::chrono_literals;
    return uidrive::waitUntil(
        [window] {
            if (::GetForegroundWindow() == window) {
                return true;
            }
            ::SetForegroundWindow(window);
            return false;
        },
        5s);
}

} // namespace qdx::e2e::shell

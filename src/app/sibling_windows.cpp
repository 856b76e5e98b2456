#include "sibling_windows.h"

#include <windows.h>

namespace {

// In the order they are closed.
constexpr const char* kSiblingTitles[] = {
    "Quillodex v1.0", "Quillobox v1.0", "Quillobox 1.0", "Quillotron Test Tools", "Quillomem",
};

constexpr DWORD kCloseWaitMs = 5000;
constexpr DWORD kGonePollMs = 20;

// True once the window is gone, at most kCloseWaitMs after it was asked to close: a
// window may be destroyed a little after its WM_CLOSE handler returned.
bool closeAndWait(HWND window) {
    const DWORD start = ::GetTickCount();
    DWORD_PTR result = 0;
    // The result does not matter; only whether the window goes.
    ::SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL, kCloseWaitMs, &result);
    while (::IsWindow(window)) {
        if (::GetTickCount() - start >= kCloseWaitMs) {
            return false;
        }
        ::Sleep(kGonePollMs);
    }
    return true;
}

} // namespace

std::vector<std::string> CloseSiblingWindows() {
    std::vector<std::string> stillOpen;
    for (const char* title : kSiblingTitles) {
        HWND window = ::FindWindowA(nullptr, title);
        if (window != nullptr && !closeAndWait(window)) {
            stillOpen.push_back(title);
        }
    }
    return stillOpen;
}

#include "sibling_windows.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace qdx::app {

namespace {

// In the order they are closed.
constexpr const char* kSiblingTitles[] = {
    "Quillodex v1.0", "Quillobox v1.0", "Quillobox 1.0", "Quillotron Test Tools", "Quillomem",
};

constexpr DWORD CloseWaitMs = 5000;
constexpr DWORD GonePollMs = 20;

// True once the window is gone, at most CloseWaitMs after it was asked to close: a
// window may be destroyed a little after its WM_CLOSE handler returned.
bool closeAndWait(HWND window, const std::function<void(DWORD ms)>& wait) {
    const DWORD start = ::GetTickCount();
    DWORD_PTR result = 0;
    // The result does not matter; only whether the window goes.
    ::SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL, CloseWaitMs, &result);
    for (;;) {
        const DWORD waited = ::GetTickCount() - start;
        const bool gone = !::IsWindow(window);
        if (gone || waited >= CloseWaitMs) {
            // What was posted while it closed is answered before the run goes on.
            wait(0);
            return gone;
        }
        wait(std::min(GonePollMs, CloseWaitMs - waited));
    }
}

struct TitleSearch {
    const char* title;
    std::vector<HWND> found;
};

// Every top-level window with the title, compared as FindWindowA compares it: a
// second copy of an application has the same one.
BOOL CALLBACK collectByTitle(HWND window, LPARAM lParam) {
    auto& search = *reinterpret_cast<TitleSearch*>(lParam);
    // For another process's window this reads the stored caption: no message, no wait.
    char text[64] = {};
    const int length = ::GetWindowTextA(window, text, sizeof text);
    if (length > 0 && static_cast<std::size_t>(length) == std::strlen(search.title) &&
        ::lstrcmpiA(text, search.title) == 0) {
        search.found.push_back(window);
    }
    return TRUE;
}

} // namespace

std::vector<std::string> closeSiblingWindows(const std::function<void(DWORD ms)>& wait,
                                             std::vector<std::string>* closed) {
    std::vector<std::string> stillOpen;
    for (const char* title : kSiblingTitles) {
        TitleSearch search{title, {}};
        ::EnumWindows(&collectByTitle, reinterpret_cast<LPARAM>(&search));
        bool allClosed = true;
        for (const HWND window : search.found) {
            allClosed = closeAndWait(window, wait) && allClosed;
        }
        if (!allClosed) {
            stillOpen.push_back(title);
        } else if (!search.found.empty() && closed != nullptr) {
            closed->push_back(title);
        }
    }
    return stillOpen;
}

} // namespace qdx::app

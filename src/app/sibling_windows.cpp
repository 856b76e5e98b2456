#include "sibling_windows.h"

#include <windows.h>

namespace {

// In the order they are closed.
constexpr const char* kSiblingTitles[] = {
    "Quillodex v1.0", "Quillobox v1.0", "Quillobox 1.0", "Quillotron Test Tools", "Quillomem",
};

constexpr UINT kCloseWaitMs = 5000;

} // namespace

void CloseSiblingWindows() {
    for (const char* title : kSiblingTitles) {
        HWND window = ::FindWindowA(nullptr, title);
        if (window == nullptr) {
            continue;
        }
        DWORD_PTR result = 0;
        // The result does not matter: a window that refuses or times out is passed over.
        ::SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL, kCloseWaitMs, &result);
    }
}

/*
 * Runs the upgrade program as a ChildProcess and observes its windows from outside through window
 * messages and uidrive. Program remembers the main window it found, while the other functions keep
 * no state and work on the handles given to them. boxOpenOnceIdle builds on answersNull, so it
 * looks for a box only after the window has replied twice.
 */
#include "e2e_support.h"
#include "uidrive.h"

namespace qdx::e2e {

Program::Program(const std::vector<std::wstring>& args, ChildOptions options)
    : Program(binPath(L"quillodex-upgrade.exe"), args, std::move(options)) {}

Program::Program(const std::wstring& exe, const std::vector<std::wstring>& args,
                 ChildOptions options)
    : process_(exe, args, std::move(options)) {}

HWND Program::mainWindow(milliseconds timeout) {
    // The remembered handle is reused while it still names a window; otherwise the search starts
    // again.
    if (window_ && ::IsWindow(window_)) {
        return window_;
    }
    window_ = nullptr;
    uidrive::waitUntil(
        [&] {
            // Searching by process id keeps another running copy's window of the same class from
            // being taken.
            for (const auto& w : uidrive::topLevelWindows(process_.pid())) {
                if (w.className == kProgramWindowClass && w.visible) {
                    window_ = w.hwnd;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return window_;
}

bool answersNull(HWND window, UINT timeoutMs) {
    DWORD_PTR result = 0;
    // Zero means a timeout or a failed send; SMTO_ABORTIFHUNG can end the wait early for a hung
    // thread.
    return ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, timeoutMs, &result) != 0;
}

std::optional<uidrive::MessageBoxInfo> readSettledBox(HWND box, bool withIcon) {
    std::optional<uidrive::MessageBoxInfo> info;
    uidrive::waitUntil(
        [&] {
            info = uidrive::readMessageBox(box);
            return info && !info->text.empty() &&
                   (!withIcon || info->icon == uidrive::IconKind::error ||
                    info->icon == uidrive::IconKind::information);
        },
        std::chrono::seconds(3));
    return info;
}

bool boxOpenOnceIdle(HWND window, DWORD pid) {
    for (int round = 0; round < 2; ++round) {
        // Each round may wait 10 s, so the replies can take about 20 s in all.
        if (!answersNull(window, 10000)) {
            return true;
        }
    }
    return uidrive::findMessageBox(std::nullopt, pid) != nullptr;
}

} // namespace qdx::e2e

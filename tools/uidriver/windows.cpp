// Finding windows, reading controls, and the actions on them.
#include "uidrive_internal.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cwctype>

namespace qdx::uidrive {
namespace internal {

// Captions compare exactly, so "Setup" and "setup" are different titles, unlike class names in
// sameClass.
bool sameText(std::wstring_view a, std::wstring_view b) {
    return a == b;
}

// The size test must come first: std::equal takes its length from `a` alone and would read past
// the end of a shorter `b`.
bool sameClass(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

// SendMessageTimeout that treats "no answer in time" as failure.
std::optional<LRESULT> sendWithTimeout(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    DWORD_PTR result = 0;
    // A zero return means failure or timeout, while the window's own reply lands in `result`. A
    // reply of 0 therefore comes back as an optional holding 0, not as nullopt. SMTO_ABORTIFHUNG
    // gives up early on a thread the system already counts as hung; SMTO_BLOCK keeps this thread
    // from handling other sent messages while it waits.
    if (!::SendMessageTimeoutW(hwnd, msg, wp, lp, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                               static_cast<UINT>(kSendTimeout.count()), &result)) {
        return std::nullopt;
    }
    return static_cast<LRESULT>(result);
}

namespace {

BOOL CALLBACK collectWindow(HWND hwnd, LPARAM list) {
    // `list` is the address of the caller's local vector. It stays valid because the enumeration
    // finishes before the Enum call returns.
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
    // Returning FALSE would end the enumeration at this window.
    return TRUE;
}

} // namespace

// EnumChildWindows also descends into children of children, so the list holds all descendants, not
// just the direct ones.
std::vector<HWND> childWindows(HWND parent) {
    std::vector<HWND> children;
    ::EnumChildWindows(parent, collectWindow, reinterpret_cast<LPARAM>(&children));
    return children;
}

// The handles are a snapshot: a window can close before the caller gets to it, so later calls on
// it may fail.
std::vector<HWND> allTopLevel() {
    std::vector<HWND> windows;
    ::EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

} // namespace internal

using namespace internal;

// --- windows ---------------------------------------------------------------------------

std::wstring windowClass(HWND hwnd) {
    std::array<wchar_t, 256> name{};
    const int n = ::GetClassNameW(hwnd, name.data(), static_cast<int>(name.size()));
    // On failure n is 0 and the result is an empty string.
    return std::wstring(name.data(), static_cast<size_t>(std::max(n, 0)));
}

DWORD windowProcess(HWND hwnd) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

WindowInfo describeWindow(HWND hwnd) {
    WindowInfo info;
    info.hwnd = hwnd;
    // A window that has closed meanwhile gets an empty caption instead of failing the whole
    // description.
    info.caption = windowText(hwnd).value_or(L"");
    info.className = windowClass(hwnd);
    info.pid = windowProcess(hwnd);
    info.visible = ::IsWindowVisible(hwnd) != FALSE;
    info.enabled = ::IsWindowEnabled(hwnd) != FALSE;
    return info;
}

std::vector<WindowInfo> topLevelWindows(DWORD pid) {
    std::vector<WindowInfo> result;
    for (HWND hwnd : allTopLevel()) {
        // The process is checked before describeWindow, which sends messages and can wait out
        // kSendTimeout on a busy window.
        if (pid == 0 || windowProcess(hwnd) == pid) {
            result.push_back(describeWindow(hwnd));
        }
    }
    return result;
}

HWND findTopLevel(std::wstring_view title, DWORD pid, std::wstring_view className) {
    HWND hidden = nullptr;
    for (HWND hwnd : allTopLevel()) {
        if (pid != 0 && windowProcess(hwnd) != pid) {
            continue;
        }
        if (!className.empty() && !sameClass(windowClass(hwnd), className)) {
            continue;
        }
        // The caption comes last because reading it may have to wait for the other thread; the pid
        // and class tests need no answer from it.
        const auto caption = windowText(hwnd);
        if (!caption || !sameText(*caption, title)) {
            continue;
        }
        if (::IsWindowVisible(hwnd)) {
            return hwnd;
        }
        // Only the first hidden match is kept, the topmost in Z order, and the search goes on in
        // case a visible one follows.
        if (!hidden) {
            hidden = hwnd;
        }
    }
    return hidden;
}

HWND waitForTopLevel(std::wstring_view title, milliseconds timeout, DWORD pid,
                     std::wstring_view className) {
    HWND found = nullptr;
    // The probe runs at least once, even with a zero timeout. After a timeout `found` holds the
    // last probe's nullptr.
    waitUntil([&] { return (found = findTopLevel(title, pid, className)) != nullptr; }, timeout);
    return found;
}

// --- controls ----------------------------------------------------------------------------

std::optional<std::wstring> windowText(HWND hwnd) {
    if (!::IsWindow(hwnd)) {
        return std::nullopt;
    }
    const auto length = sendWithTimeout(hwnd, WM_GETTEXTLENGTH, 0, 0);
    if (length) {
        // One extra character for the terminator: a length of 5 gives a buffer of 6, WM_GETTEXT
        // reports 5 copied, and the resize below drops the terminator.
        std::wstring text(static_cast<size_t>(*length) + 1, L'\0');
        const auto copied = sendWithTimeout(hwnd, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                                            reinterpret_cast<LPARAM>(text.data()));
        if (copied) {
            // The text can change between the two messages, so the count is held to the length
            // measured first.
            text.resize(static_cast<size_t>(std::clamp<LRESULT>(*copied, 0, *length)));
            return text;
        }
    }
    // The owning thread is busy: the window manager's copy of the text.
    std::array<wchar_t, 4096> buffer{};
    // This sends no message, so it cannot block. Text beyond 4095 characters is cut off.
    const int n = ::InternalGetWindowText(hwnd, buffer.data(), static_cast<int>(buffer.size()));
    // Zero is also the result for an empty text, so nullopt is returned only if the window itself
    // is gone.
    if (n == 0 && ::GetLastError() != ERROR_SUCCESS && !::IsWindow(hwnd)) {
        return std::nullopt;
    }
    return std::wstring(buffer.data(), static_cast<size_t>(std::max(n, 0)));
}

std::optional<ControlState> readControl(HWND parent, int id) {
    HWND control = ::GetDlgItem(parent, id);
    if (!control) {
        return std::nullopt;
    }
    auto text = windowText(control);
    if (!text) {
        return std::nullopt;
    }
    ControlState state;
    state.hwnd = control;
    state.className = windowClass(control);
    state.text = std::move(*text);
    // IsWindowVisible also looks at the ancestors: a control inside a hidden parent reads as not
    // visible.
    state.visible = ::IsWindowVisible(control) != FALSE;
    state.enabled = ::IsWindowEnabled(control) != FALSE;
    return state;
}

std::optional<ProgressState> readProgress(HWND parent, int id) {
    HWND bar = ::GetDlgItem(parent, id);
    if (!bar) {
        return std::nullopt;
    }
    // Only the return values cross processes: the PBRANGE pointer form would not.
    const auto pos = sendWithTimeout(bar, PBM_GETPOS, 0, 0);
    // TRUE asks for the low limit, FALSE for the high one.
    const auto low = sendWithTimeout(bar, PBM_GETRANGE, TRUE, 0);
    const auto high = sendWithTimeout(bar, PBM_GETRANGE, FALSE, 0);
    // This tests for missing answers, not zero values; a bar at position 0 is still reported.
    if (!pos || !low || !high) {
        return std::nullopt;
    }
    return ProgressState{static_cast<int>(*pos), static_cast<int>(*low), static_cast<int>(*high)};
}

// --- actions --------------------------------------------------------------------------------

bool clickButton(HWND parent, int id) {
    HWND button = ::GetDlgItem(parent, id);
    // True means the click was queued, not that the button has handled it.
    return button && ::PostMessageW(button, BM_CLICK, 0, 0) != FALSE;
}

bool closeWindow(HWND hwnd) {
    // The window may still refuse to close or ask first, so a caller has to wait for it to
    // disappear.
    return ::PostMessageW(hwnd, WM_CLOSE, 0, 0) != FALSE;
}

bool settle(HWND hwnd, milliseconds timeout) {
    for (int round = 0; round < 2; ++round) {
        DWORD_PTR result = 0;
        // The timeout applies to each round, so with the default 2000 ms the call can take up to
        // about 4000 ms.
        if (!::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                   static_cast<UINT>(timeout.count()), &result)) {
            return false;
        }
    }
    return true;
}

OwnerInfo ownerOf(HWND hwnd) {
    OwnerInfo info;
    info.owner = ::GetWindow(hwnd, GW_OWNER);
    // Without an owner both strings stay empty.
    if (info.owner) {
        info.caption = windowText(info.owner).value_or(L"");
        info.className = windowClass(info.owner);
    }
    return info;
}

} // namespace qdx::uidrive

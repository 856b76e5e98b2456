/*
 * A second thread polls for a visible dialog-class window of this process, waits until it can be
 * answered, copies its looks into the snapshot and posts the click that closes it. That thread
 * writes the snapshot without a lock, so the snapshot may be read only after the join. One box is
 * handled per watcher, because the thread ends once it has answered.
 */
#include "box_watcher.h"

#include <algorithm>
#include <chrono>

namespace qdx::test {
namespace {

std::wstring windowText(HWND window) {
    wchar_t buffer[1024] = {};
    const int length = ::GetWindowTextW(window, buffer, 1024);
    return std::wstring(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::wstring className(HWND window) {
    wchar_t buffer[64] = {};
    const int length = ::GetClassNameW(window, buffer, 64);
    return std::wstring(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

bool hasClass(HWND window, const wchar_t* name) {
    return ::lstrcmpiW(className(window).c_str(), name) == 0;
}

// Returning FALSE ends the enumeration, so the first match is kept. With no match the caller's
// handle stays null.
BOOL CALLBACK findBox(HWND window, LPARAM found) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (pid == ::GetCurrentProcessId() && hasClass(window, L"#32770") &&
        ::IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

struct Children {
    std::vector<HWND> list;
};

BOOL CALLBACK collectChild(HWND window, LPARAM children) {
    reinterpret_cast<Children*>(children)->list.push_back(window);
    return TRUE;
}

// Reading the text sends messages to the box's own thread, which has to be handling messages by
// then. run() checks that first.
void describe(HWND box, BoxSnapshot& snapshot) {
    snapshot.caption = windowText(box);
    snapshot.owner = ::GetWindow(box, GW_OWNER);
    Children children;
    ::EnumChildWindows(box, collectChild, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children.list) {
        // The type bits hold a number, not flags, so they are masked and compared whole: SS_ICON
        // is 3 and shares a bit with SS_CENTER, which is 1.
        const LONG_PTR style = ::GetWindowLongPtrW(child, GWL_STYLE);
        if (hasClass(child, L"Button") && ::IsWindowVisible(child)) {
            snapshot.buttonIds.push_back(::GetDlgCtrlID(child));
        } else if (hasClass(child, L"Static") && (style & SS_TYPEMASK) == SS_ICON) {
            snapshot.icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
        }
    }
    // The box's text is the static control with id 0xFFFF.
    snapshot.text = windowText(::GetDlgItem(box, 0xFFFF));
    // Child order is not id order. Sorted, a Yes/No/Cancel box gives 2, 6, 7.
    std::sort(snapshot.buttonIds.begin(), snapshot.buttonIds.end());
}

} // namespace

HWND findOwnMessageBox() {
    HWND found = nullptr;
    ::EnumWindows(findBox, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The thread starts inside the initialiser list and uses the other members at once, so thread_
// must stay the last member declared.
BoxWatcher::BoxWatcher(int answer, std::vector<HWND> watched)
    : answer_(answer), watched_(std::move(watched)), thread_([this] { run(); }) {}

BoxWatcher::~BoxWatcher() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

// The stop flag ends only the search. If a box was already found, the join waits until it has been
// read and answered, which can take over 15 s. A second call returns the same snapshot.
BoxSnapshot BoxWatcher::finish() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    return snapshot_;
}

void BoxWatcher::run() {
    // A box that is not there after this long is taken as never shown.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
        const HWND box = findOwnMessageBox();
        if (box == nullptr) {
            ::Sleep(20);
            continue;
        }
        // Read once it is whole: its thread answers from the box's message loop and
        // its answer button is there and shown (a box that never gets there is read
        // as it is after 15 s, and the test sees that).
        const auto whole = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < whole) {
            DWORD_PTR ignored = 0;
            const HWND answer = ::GetDlgItem(box, answer_);
            if (answer != nullptr && ::IsWindowVisible(answer) &&
                ::SendMessageTimeoutW(box, WM_NULL, 0, 0, SMTO_BLOCK, 1000, &ignored) != 0) {
                break;
            }
            ::Sleep(5);
        }
        snapshot_.seen = true;
        describe(box, snapshot_);
        // Read before the answer is posted, since closing a modal box enables its owner again.
        for (HWND window : watched_) {
            snapshot_.watchedEnabled.push_back(::IsWindowEnabled(window) != FALSE);
        }
        const HWND button = ::GetDlgItem(box, answer_);
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer_, BN_CLICKED),
                       reinterpret_cast<LPARAM>(button));
        return;
    }
}

} // namespace qdx::test

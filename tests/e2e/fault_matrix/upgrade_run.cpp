/*
 * Works the program's window from another process and gathers what it sees in a RunOutcome.
 * `runUpgrade` clicks, confirms and then polls for boxes until the procedure is over;
 * `closeProgram` adds the answer to WM_NULL and the exit code. A step that fails returns early and
 * leaves the remaining fields at their defaults, so a caller tells how far the run came from
 * `confirmed`, `ended` and `window.read`.
 */
#include "upgrade_run.h"

#include <array>

#include "form1_ids.h"

namespace fm {

namespace ud = qdx::uidrive;
using namespace std::chrono_literals;

namespace {

BoxKind classify(const std::wstring& text) {
    if (text == SuccessText) {
        return BoxKind::success;
    }
    // `rfind` from position 0 can match only at the start, so this is a test for the prefix; what
    // follows it may vary.
    if (text.rfind(FailurePrefix, 0) == 0) {
        return BoxKind::failure;
    }
    if (text.rfind(NotPreparedPrefix, 0) == 0) {
        return BoxKind::notPrepared;
    }
    return BoxKind::other;
}

bool isTerminal(BoxKind kind) {
    return kind != BoxKind::other;
}

// A box is read once its text is in place; a box just being built may still lack it.
std::optional<ud::MessageBoxInfo> readSettledBox(HWND box) {
    // Fifty tries 20 ms apart give the text about a second. After that the box is returned as it
    // is, perhaps with empty text, or as nullopt if it cannot be read.
    for (int attempt = 0; attempt < 50; ++attempt) {
        auto info = ud::readMessageBox(box);
        if (info && !info->text.empty()) {
            return info;
        }
        ::Sleep(20);
    }
    return ud::readMessageBox(box);
}

bool answersNull(HWND form, UINT timeoutMs) {
    DWORD_PTR result = 0;
    // WM_NULL does nothing, so an answer shows only that the window's thread is handling messages
    // again.
    return ::SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, timeoutMs, &result) != 0;
}

} // namespace

int RunOutcome::count(BoxKind kind) const {
    int n = 0;
    for (const auto& box : boxes) {
        n += box.kind == kind ? 1 : 0;
    }
    return n;
}

const BoxSeen* RunOutcome::first(BoxKind kind) const {
    for (const auto& box : boxes) {
        if (box.kind == kind) {
            // Points into `boxes`, so it holds only until another box is added.
            return &box;
        }
    }
    return nullptr;
}

HWND waitForConnectedWindow(qdx::e2e::Program& program, milliseconds timeout) {
    HWND form = program.mainWindow(timeout);
    if (!form) {
        return nullptr;
    }
    // The time limit applies to each of the two waits, so the default of 20 s can add up to 40 s.
    const bool versionShown = ud::waitUntil(
        [&] {
            const auto label = ud::readControl(form, qdx::form1::Label14Id);
            return label && !label->text.empty();
        },
        timeout);
    return versionShown ? form : nullptr;
}

std::wstring controlTextNow(HWND form, int id) {
    // A longer text is cut at 511 characters, as the last place is for the terminator.
    std::array<wchar_t, 512> buffer{};
    const int n = ::InternalGetWindowText(::GetDlgItem(form, id), buffer.data(),
                                          static_cast<int>(buffer.size()));
    return std::wstring(buffer.data(), static_cast<std::size_t>(n > 0 ? n : 0));
}

WindowState readWindow(HWND form) {
    WindowState state;
    const auto image = ud::readControl(form, qdx::form1::Image1Id);
    const auto button = ud::readControl(form, qdx::form1::BitBtn3Id);
    const auto label5 = ud::readControl(form, qdx::form1::Label5Id);
    const auto label14 = ud::readControl(form, qdx::form1::Label14Id);
    // All or nothing: if one control cannot be read, `read` stays false and the other fields say
    // nothing.
    if (!image || !button || !label5 || !label14) {
        return state;
    }
    state.read = true;
    state.imageVisible = image->visible;
    state.buttonEnabled = button->enabled;
    state.label5 = label5->text;
    state.label14 = label14->text;
    return state;
}

void runUpgrade(HWND form, qdx::e2e::Program& program, RunOutcome& outcome, const Tick& tick,
                milliseconds timeout) {
    const DWORD pid = program.pid();
    if (!ud::clickButton(form, qdx::form1::BitBtn3Id)) {
        return;
    }
    HWND confirm = ud::waitForMessageBox(10s, std::nullopt, pid);
    const auto confirmInfo = confirm ? readSettledBox(confirm) : std::nullopt;
    // A box with any other text is left unanswered, and `confirmed` stays false.
    if (!confirmInfo || confirmInfo->text != ConfirmText) {
        return;
    }
    ud::pressOk(confirm);
    outcome.confirmed = true;

    const auto end = std::chrono::steady_clock::now() + timeout;
    bool terminalSeen = false;
    while (std::chrono::steady_clock::now() < end) {
        if (!program.process().running()) {
            outcome.ended = true;
            break;
        }
        if (tick) {
            tick();
        }
        // The confirmation can still be on screen just after OK, and must not be recorded as a box
        // that followed it.
        if (HWND box = ud::findMessageBox(std::nullopt, pid); box && box != confirm) {
            const auto info = readSettledBox(box);
            if (info) {
                BoxSeen seen;
                seen.kind = classify(info->text);
                seen.caption = info->caption;
                seen.text = info->text;
                seen.icon = info->icon;
                seen.owned = info->owner != nullptr;
                // Looked up before OK is pressed, while the box still holds the program.
                seen.temporaryFileExisted = qdx::e2e::fileExists(TemporaryFile);
                outcome.boxes.push_back(seen);
                terminalSeen = terminalSeen || isTerminal(seen.kind);
            }
            ud::pressOk(box);
            // Until the box has gone, the next round would find it again and record it twice.
            ud::waitUntil([&] { return !::IsWindow(box) || !::IsWindowVisible(box); }, 5s);
            continue;
        }
        // Answered by the message loop once the procedure has returned; a box that
        // opened meanwhile is found on the next round.
        if (terminalSeen && answersNull(form, 200) && !ud::findMessageBox(std::nullopt, pid)) {
            ::Sleep(100);
            // A message box runs a message loop of its own, so WM_NULL can be answered while one
            // is open. The second look, 100 ms later, catches a box that opened just after the
            // first.
            if (!ud::findMessageBox(std::nullopt, pid)) {
                outcome.ended = true;
                break;
            }
        }
        ::Sleep(2);
    }
    // After a timeout `ended` is false, and after an exit the window is gone; either way
    // `window.read` stays false.
    if (outcome.ended && ::IsWindow(form)) {
        outcome.window = readWindow(form);
    }
    outcome.temporaryFileAfter = qdx::e2e::fileExists(TemporaryFile);
}

void closeProgram(HWND form, qdx::e2e::Program& program, RunOutcome& outcome) {
    if (program.process().running()) {
        outcome.answeredNull = answersNull(form, 5000);
        ::PostMessageW(form, WM_CLOSE, 0, 0);
    }
    // No code within 15 s means the program is killed, and `exitCode` stays empty to show it.
    outcome.exitCode = program.wait(15s);
    if (!outcome.exitCode) {
        program.process().kill();
    }
}

} // namespace fm

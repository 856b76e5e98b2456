/*
 * Plays the part of Windows towards one process: it asks the windows whether the session may end,
 * and tells them what became of it. The question and the final word are separate calls, so a test
 * decides what happens in between.
 */
#include "session_messages.h"

#include <vector>

#include "uidrive.h"

namespace qdx::e2e::fault_matrix {

QueryAnswers askToEndSession(DWORD pid, LPARAM reason) {
    QueryAnswers answers;
    std::vector<HWND> asked;
    for (const auto& w : qdx::uidrive::topLevelWindows(pid)) {
        DWORD_PTR result = 0;
        ++answers.windows;
        asked.push_back(w.hwnd);
        if (::SendMessageTimeoutW(w.hwnd, WM_QUERYENDSESSION, 0, reason, SMTO_ABORTIFHUNG, 10000,
                                  &result) == 0) {
            // A return of 0 means a timeout or a failed send, and `result` then holds no answer,
            // so this is tested before `result`.
            ++answers.unanswered;
        } else if (result == FALSE) {
            ++answers.refused;
        }
    }
    // Silence is not a refusal: with one window unanswered and none refusing, no WM_ENDSESSION is
    // sent here.
    if (answers.refused > 0) {
        for (HWND w : asked) {
            DWORD_PTR ignored = 0;
            ::SendMessageTimeoutW(w, WM_ENDSESSION, FALSE, reason, SMTO_ABORTIFHUNG, 10000,
                                  &ignored);
        }
    }
    return answers;
}

namespace {

void tellEveryWindow(DWORD pid, BOOL ending, LPARAM reason) {
    for (const auto& w : qdx::uidrive::topLevelWindows(pid)) {
        DWORD_PTR ignored = 0;
        ::SendMessageTimeoutW(w.hwnd, WM_ENDSESSION, ending, reason, SMTO_ABORTIFHUNG, 10000,
                              &ignored);
    }
}

} // namespace

void endSession(DWORD pid, LPARAM reason) {
    tellEveryWindow(pid, TRUE, reason);
}

void sessionGoesOn(DWORD pid, LPARAM reason) {
    tellEveryWindow(pid, FALSE, reason);
}

} // namespace qdx::e2e::fault_matrix

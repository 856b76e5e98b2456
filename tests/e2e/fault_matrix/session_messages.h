#pragma once
// The messages Windows sends the program's windows at a log-off, sent from a test.
#include <windows.h>

namespace qdx::e2e::fault_matrix {

struct QueryAnswers {
    int windows = 0;
    int refused = 0;
    int unanswered = 0;
};

// As Windows asks at a log-off: every top-level window of the process, each with
// its own limit; where one refuses, every window is told the session goes on.
// `reason` is the lParam: ENDSESSION_LOGOFF, or ENDSESSION_CLOSEAPP for an installer.
QueryAnswers askToEndSession(DWORD pid, LPARAM reason = ENDSESSION_LOGOFF);

// Windows ends the session: every top-level window is told, each with its limit.
void endSession(DWORD pid, LPARAM reason = ENDSESSION_LOGOFF);

// Windows tells every top-level window that the session goes on after all.
void sessionGoesOn(DWORD pid, LPARAM reason = ENDSESSION_LOGOFF);

} // namespace qdx::e2e::fault_matrix

#pragma once
// Drives one upgrade of the real program from the outside, the way a user would:
// Upgrade, OK in the confirmation, OK in every box that follows, then reads what
// the window shows and closes the program.
#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "uidrive.h"

namespace fm {

using std::chrono::milliseconds;

inline constexpr wchar_t TemporaryFile[] = L"C:\\upgrade.tmp";
inline constexpr wchar_t ConfirmText[] = L"Don't remove the hardware from USB port during process!";
inline constexpr wchar_t SuccessText[] = L"Upgrade Success! Please remove Quillodex!";
inline constexpr wchar_t FailurePrefix[] = L"Upgrade failed while ";
inline constexpr wchar_t NotPreparedPrefix[] = L"The firmware image could not be prepared";

enum class BoxKind { success, failure, notPrepared, other };

struct BoxSeen {
    BoxKind kind = BoxKind::other;
    std::wstring caption;
    std::wstring text;
    qdx::uidrive::IconKind icon = qdx::uidrive::IconKind::none;
    bool owned = false;
    bool temporaryFileExisted = false; // while the box was open
};

struct WindowState {
    bool read = false;
    bool imageVisible = false;
    bool buttonEnabled = false;
    std::wstring label5;
    std::wstring label14;
};

struct RunOutcome {
    bool confirmed = false;     // the confirmation box came and was answered
    bool ended = false;         // the procedure returned to the message loop
    std::vector<BoxSeen> boxes; // every box after the confirmation, in order
    WindowState window;
    bool temporaryFileAfter = false;
    bool answeredNull = false;
    std::optional<DWORD> exitCode;

    int count(BoxKind kind) const;
    const BoxSeen* first(BoxKind kind) const;
};

// The visible main window once Label14 shows a version; nullptr when it does not
// come in time.
HWND waitForConnectedWindow(qdx::e2e::Program& program,
                            milliseconds timeout = std::chrono::seconds(20));

// The window manager's copy of a control's text: never waits for a busy program.
std::wstring controlTextNow(HWND form, int id);

WindowState readWindow(HWND form);

// Called every few milliseconds while the run goes on (after the confirmation).
using Tick = std::function<void()>;

// Clicks Upgrade, confirms, answers every box with OK and waits until the procedure
// has returned (or the program has ended). `tick` may act on the program meanwhile.
void runUpgrade(HWND form, qdx::e2e::Program& program, RunOutcome& outcome, const Tick& tick = {},
                milliseconds timeout = std::chrono::seconds(60));

// WM_NULL must be answered, WM_CLOSE must end the program with 0.
void closeProgram(HWND form, qdx::e2e::Program& program, RunOutcome& outcome);

} // namespace fm

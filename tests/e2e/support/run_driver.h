#pragma once
// The one driver of a run of the real program from the outside, the way a user
// would: waits for the connected window, Upgrade, OK in the confirmation, OK in
// every box that follows, then reads what the window shows and closes the program.
#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e_support.h"
#include "uidrive.h"

namespace qdx::e2e {

enum class BoxKind { success, failure, notPrepared, other };

struct BoxSeen {
    BoxKind kind = BoxKind::other;
    std::wstring caption;
    std::wstring text;
    uidrive::IconKind icon = uidrive::IconKind::none;
    std::vector<int> buttons;
    bool owned = false;
    bool temporaryFileExisted = false;          // while the box was open
    std::chrono::steady_clock::time_point at;   // first seen
    std::chrono::steady_clock::time_point gone; // closed after OK
};

// How a box of the program looks: its caption, whether a window owns it, its icon
// and its buttons.
struct BoxLooks {
    std::wstring_view caption;
    bool owned = false;
    uidrive::IconKind icon = uidrive::IconKind::none;
    std::vector<int> buttons;
};

// What keeps a box from looking as wanted, in words; empty when it does. The one
// judge of a box's looks for every end-to-end test.
std::string boxFault(const BoxLooks& seen, const BoxLooks& wanted);
// The plain box a run shows: no owner, an empty caption, this icon and these buttons.
std::string plainBoxFault(std::wstring_view caption, bool owned, uidrive::IconKind icon,
                          const std::vector<int>& buttons, uidrive::IconKind wantIcon,
                          const std::vector<int>& wantButtons);
std::string plainBoxFault(const BoxSeen& box, uidrive::IconKind wantIcon,
                          const std::vector<int>& wantButtons = {IDOK});

struct WindowState {
    bool read = false;
    bool imageVisible = false;
    bool buttonEnabled = false;
    std::wstring label5;
    std::wstring label14;
};

struct RunOutcome {
    bool confirmed = false; // the confirmation box came and was answered
    bool ended = false;     // the procedure returned to the message loop, or the program ended
    bool exitedDuringRun = false;
    // The window answered with no box open, the run's last box gone.
    std::chrono::steady_clock::time_point endedAt;
    std::vector<BoxSeen> boxes; // every box after the confirmation, in order
    WindowState window;
    bool temporaryFileAfter = false;
    bool answeredNull = false;
    std::optional<DWORD> exitCode;

    int count(BoxKind kind) const;
    const BoxSeen* first(BoxKind kind) const;
    bool returnedToLoop() const { return ended && !exitedDuringRun; }
};

// The boxes as a table cell: "success", "failed/not changed", "still open", ...
std::string describeBoxes(const RunOutcome& outcome);

// The visible main window once Label14 shows a version; nullptr when it does not
// come in time.
HWND waitForConnectedWindow(Program& program, milliseconds timeout = std::chrono::seconds(20));

// The window manager's copy of a control's text: never waits for a busy program.
std::wstring controlTextNow(HWND form, int id);

WindowState readWindow(HWND form);

// Called every few milliseconds while the run goes on (after the confirmation).
using Tick = std::function<void()>;

struct RunHooks {
    Tick tick;
    std::function<void(const BoxSeen&, HWND)> onBox; // before OK is pressed
    // The box after which the run is over; by default a success, failure or
    // not-prepared box.
    std::function<bool(const BoxSeen&)> isLast;
    HWND confirm = nullptr; // a confirmation already open: only OK is pressed
    // The run is also over once the program's log says so, with no last box: a run
    // stopped before the writing, or one whose boxes a test answered itself.
    bool endedByLogAlone = false;
};

// Clicks Upgrade (unless the confirmation is already open), confirms, answers every
// box with OK and waits until the last box has gone and the window answers with no
// box open, or the program has ended. The hooks may act on the program meanwhile.
void runUpgrade(HWND form, Program& program, RunOutcome& outcome, const RunHooks& hooks,
                milliseconds timeout = std::chrono::seconds(90));

// The part of runUpgrade after the confirmation, for a test that answered it (or saw
// it answered) itself: every box answered with OK, until the run is over as above.
// `endedBefore` is runsEndedIn(pid) before the run began.
void followRun(HWND form, Program& program, RunOutcome& outcome, const RunHooks& hooks,
               int endedBefore, milliseconds timeout = std::chrono::seconds(90));

inline void runUpgrade(HWND form, Program& program, RunOutcome& outcome, const Tick& tick = {},
                       milliseconds timeout = std::chrono::seconds(60)) {
    RunHooks hooks;
    hooks.tick = tick;
    runUpgrade(form, program, outcome, hooks, timeout);
}

// Host writes other than the version query the simulator has logged so far: what of
// a run reached the adaptor.
int sessionPacketsSent(const Simulator& simulator);

// WM_NULL must be answered, WM_CLOSE must end the program with 0; killed when it
// does not end in `timeout`. Returns whether WM_CLOSE was posted.
bool closeProgram(HWND form, Program& program, RunOutcome& outcome,
                  milliseconds timeout = std::chrono::seconds(15));

} // namespace qdx::e2e

#pragma once
// A scripted world around one UpgradeRun: the window, an adaptor with a flash, the
// boxes, the message queue, the clock, the other applications and the image file,
// all in memory. A plan of steps puts Windows' events and the user's input at the
// run's waits; every wait the run makes (a box, a look at the queue) is counted, and
// a step whose count comes up is delivered there. The world judges the run's
// promises as it goes and at the end of every run, and names the first one broken.
#include "run_seams.h"
#include "upgrade_run.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qdx::test {

enum class StepKind {
    click,             // Upgrade pressed (with the mouse: fresh input)
    typeAhead,         // Enter typed: queued until something takes the input
    boxOk,             // the open box answered OK, Cancel, or closed by Windows
    boxCancel,         //
    boxNone,           //
    queryEndSession,   // WM_QUERYENDSESSION
    queryCloseApp,     // WM_QUERYENDSESSION with ENDSESSION_CLOSEAPP
    sessionEnds,       // WM_ENDSESSION(TRUE)
    appMustClose,      // WM_ENDSESSION(TRUE) with ENDSESSION_CLOSEAPP
    sessionGoesOn,     // WM_ENDSESSION(FALSE)
    removalQuery,      // the open adaptor's removal asked, then failed or completed
    removalFailed,     //
    removalCompleted,  // the adaptor unplugged
    otherRemovalQuery, //
    deviceChange,      //
    close,             // WM_CLOSE
    quit,              // WM_QUIT posted to the thread
    systemCommand,     // a posted window-menu or move command
    siblingStays,      // an application that will not close is open at the next run
    imageHeld,         // another program holds the image file for a while
};
inline constexpr int StepKindCount = static_cast<int>(StepKind::imageHeld) + 1;
const char* stepName(StepKind kind);

struct Step {
    unsigned skip = 0; // how many waits after the last step's this one lands; 0: the same
    StepKind kind = StepKind::click;
};

enum class AdaptorFault {
    none,
    noReply,    // one transfer times out at the limit
    shortReply, // one read comes back a byte short
    lost,       // one transfer times out and the driver keeps it
    unplugged,  // from one transfer on, every call fails
};
const char* faultName(AdaptorFault fault);

struct Plan {
    AdaptorFault fault = AdaptorFault::none;
    unsigned faultAt = 0; // the transfer, counted from the first of the world
    unsigned slowMs = 1;  // what each transfer takes
    std::vector<Step> steps;
};

std::ostream& operator<<(std::ostream& os, const Plan& plan);

struct Verdict {
    std::string broken; // the first promise broken, with what showed it; empty when kept
    unsigned waits = 0; // waits the world counted
    unsigned runs = 0;  // runs begun
    std::vector<unsigned> boxWaits; // the count of waits when each box appeared
    bool ok() const { return broken.empty(); }
};

// Runs the plan: starts with the adaptor plugged and the window idle, clicks once if
// the plan begins with waits, delivers the steps, then lets the world settle.
Verdict runPlan(const Plan& plan);

} // namespace qdx::test

#pragma once
// One seed's plan for a random run: how the simulated adaptor behaves, which of the
// adaptor's other applications are open, and the events Windows and the user send
// at the waits of the run. Portable, so a plan reads the same on every lane.
#include <cstdint>
#include <string>
#include <vector>

namespace qdx::e2e::random {

// The waits of a run, in the order a run meets them.
enum class Wait {
    idle, // before Upgrade is clicked
    confirmation,
    siblingsClosing,
    imagePreparation, // the extraction's box, over a read-only copy of the image
    testPage,         // test session `session`, page `page`
    erasePage,        // erase of page `page`
    programPage,      // programming of page `page`
    resultBox,
    imageRemoval, // right after the result box has gone
    versionRead,  // the version read after the run
};
inline constexpr int WaitKinds = 10;

enum class EventKind {
    queryEndSession,
    queryEndSessionCloseApp,
    endSessionTrue,
    endSessionTrueCloseApp,
    endSessionFalse,
    endSessionFalseCloseApp,
    removalQuery,    // of the open adaptor
    removalFailed,   // of the open adaptor
    removalComplete, // of the open adaptor
    otherRemoval,    // another device's query and removal
    deviceChange,    // a plain DBT_DEVNODES_CHANGED broadcast
    close,           // WM_CLOSE posted to the window
    quit,            // WM_QUIT posted to the window's thread
    sysKeyMenu,      // WM_SYSCOMMAND(SC_KEYMENU) posted
    sysMove,         // WM_SYSCOMMAND(SC_MOVE) posted
    typeAhead,       // Enter twice, typed before the box or before Upgrade is back
    answerOk,
    answerCancel,
    closeBox,
};
inline constexpr int EventKinds = 19;

enum class Behaviour { healthy, slow, hangUp, stopAnswering, shortReply, unplug };

struct Event {
    Wait wait = Wait::idle;
    int session = 0; // 1..11, for testPage
    int page = 0;    // 1..13, for the page waits
    EventKind kind = EventKind::deviceChange;
};

struct Plan {
    std::uint32_t seed = 0;
    Behaviour behaviour = Behaviour::healthy;
    int replyDelayMs = 0;
    std::uint16_t faultCode = 0; // with faultCount, the simulator's MODE@CODE:N
    int faultCount = 0;
    int siblings = 0;          // sibling windows open, 0..2
    bool plantedImage = false; // a read-only copy of the image at C:\upgrade.tmp
    std::vector<Event> events; // in the order of the run

    // "--fault" for the simulator, empty when healthy or slow.
    std::string faultOption() const;
    // One readable line per step.
    std::vector<std::string> lines() const;
    int answerAt(Wait wait) const; // the planned answer's kind as int, -1 when none
    // Whether the run can still meet event `index`: no fault before its page and no
    // earlier event that ends the program or the run. What actually happens is the
    // program's answer; this only counts the plan's reach.
    bool reaches(std::size_t index) const;
};

// The same seed gives the same plan on every machine.
Plan makePlan(std::uint32_t seed);

std::string waitName(Wait wait);
std::string waitName(const Event& event); // with its session and page
std::string eventName(EventKind kind);
std::string behaviourName(Behaviour behaviour);

// The position of an event's wait in a run, for ordering: earlier waits first.
int waitOrder(const Event& event);

// Which wait and event kinds a list of seeds reaches (Plan::reaches), and what it
// misses.
struct Coverage {
    int waits[WaitKinds] = {};
    int events[EventKinds] = {};
    int behaviours[6] = {};
    std::vector<std::string> missing() const;
    std::vector<std::string> lines() const;
};
Coverage coverageOf(const std::vector<std::uint32_t>& seeds);

} // namespace qdx::e2e::random

/*
 * Turns a seed into a repeatable test plan and describes it in words. makePlan draws the adaptor's
 * behaviour, a possible fault, the open siblings and one to four events, then sorts the events
 * into run order and adjusts the plan so that each chosen wait can occur. Waits and faults are
 * both mapped to numbers on one scale, which lets Plan::reaches tell whether a fault or an earlier
 * event cuts an event off. coverageOf rebuilds the plans of a list of seeds and counts what they
 * reach.
 */
#include "random_plan.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace qdx::e2e::random {
namespace {

constexpr std::uint16_t WritePageCode = 0x2055;
constexpr std::uint16_t ErasePageCode = 0x4055;
constexpr std::uint16_t BeginSessionCode = 0xAA55;
constexpr std::uint16_t QueryVersionCode = 0xA59C;
// Together with Pages this splits the write-page packets: 11 sessions of 13 pages make packets 1
// to 143 test writes, and 144 to 156 programming.
constexpr int TestSessions = 11;
constexpr int Pages = 13;

const char* const SiblingNames[] = {"Quillodex v1.0", "Quillobox v1.0"};

// Our own draw from the engine, not a standard distribution: those may differ
// between standard libraries, and a seed must replay the same plan everywhere.
class Draw {
  public:
    explicit Draw(std::uint32_t seed) : engine_(seed) {}
    // Gives 0 to n - 1, and n must be positive. Each call uses up one engine value, so adding,
    // removing or reordering draws changes what later draws return and thereby the plan behind an
    // existing seed.
    int below(int n) { return static_cast<int>(engine_() % static_cast<std::uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }

  private:
    std::mt19937 engine_;
};

bool isBox(Wait wait) {
    return wait == Wait::confirmation || wait == Wait::resultBox;
}

// These are also the waits that carry a page number, and makePlan uses this test to decide whether
// to draw one.
bool isWriting(Wait wait) {
    return wait == Wait::testPage || wait == Wait::erasePage || wait == Wait::programPage;
}

bool isAnswer(EventKind kind) {
    return kind == EventKind::answerOk || kind == EventKind::answerCancel ||
           kind == EventKind::closeBox;
}

// The kinds that make sense at a wait: a box's answers at a box, keys typed ahead
// before a box or while the run goes on, the system menu while the adaptor is written.
std::vector<EventKind> kindsAt(Wait wait, bool answered) {
    std::vector<EventKind> kinds;
    for (int i = 0; i < EventKinds; ++i) {
        const auto kind = static_cast<EventKind>(i);
        if (isAnswer(kind)) {
            // A box takes one answer per plan, so a box already answered offers no further ones.
            // OK and closing fit both boxes, Cancel only the confirmation.
            const bool fits = isBox(wait) && !answered &&
                              (kind != EventKind::answerCancel || wait == Wait::confirmation);
            if (!fits) {
                continue;
            }
        }
        if (kind == EventKind::typeAhead &&
            (wait == Wait::idle || wait == Wait::siblingsClosing ||
             wait == Wait::imagePreparation || wait == Wait::resultBox)) {
            continue;
        }
        if ((kind == EventKind::sysKeyMenu || kind == EventKind::sysMove) && !isWriting(wait)) {
            continue;
        }
        // Kinds that no rule above excludes, such as the session and removal messages, are allowed
        // at each wait. The list is therefore never empty, and makePlan can draw from it
        // unchecked.
        kinds.push_back(kind);
    }
    return kinds;
}

// Used twice: makePlan gives these kinds a lower weight, and Plan::reaches treats events after
// them as out of reach. Session queries and a session end that is called off are not among them.
bool endsTheRun(EventKind kind) {
    return kind == EventKind::close || kind == EventKind::quit ||
           kind == EventKind::endSessionTrue || kind == EventKind::endSessionTrueCloseApp ||
           kind == EventKind::answerCancel || kind == EventKind::closeBox;
}

// The position of the planned fault among the waits, as waitOrder counts them.
int faultOrder(const Plan& plan) {
    switch (plan.faultCode) {
    case WritePageCode:
        if (plan.faultCount <= TestSessions * Pages) {
            // Matches waitOrder for the page that the packet writes: packet 14 gives 23, the same
            // as session 2, page 1.
            return 10 + plan.faultCount - 1;
        }
        // Packets after the 143 test writes belong to programming: packet 150 gives 307, which is
        // programmed page 7.
        return 300 + plan.faultCount - TestSessions * Pages;
    case ErasePageCode:
        return 200 + plan.faultCount;
    case BeginSessionCode:
        // Each session begins just before its first page: the third begin gives 10 + 2 * 13 = 36,
        // session 3, page 1. The twelfth opens the erase and programming and so shares 201 with
        // the first erase.
        return plan.faultCount <= TestSessions ? 10 + (plan.faultCount - 1) * Pages : 201;
    case QueryVersionCode:
        return 402;
    default:
        // Without a fault the code is 0, and 1000 lies beyond every wait, so nothing is cut off.
        return 1000;
    }
}

std::string faultPlace(std::uint16_t code, int n) {
    char text[96];
    switch (code) {
    case WritePageCode:
        if (n <= TestSessions * Pages) {
            // Packets count from 1, hence the shift before dividing: packet 20 gives 19 / 13 + 1 =
            // session 2 and 19 % 13 + 1 = page 7.
            std::snprintf(text, sizeof text, "write-page packet %d (test session %d, page %d)", n,
                          (n - 1) / Pages + 1, (n - 1) % Pages + 1);
        } else {
            std::snprintf(text, sizeof text, "write-page packet %d (programming, page %d)", n,
                          n - TestSessions * Pages);
        }
        break;
    case ErasePageCode:
        std::snprintf(text, sizeof text, "erase packet %d (erase of page %d)", n, n);
        break;
    case BeginSessionCode:
        std::snprintf(text, sizeof text, "begin-session packet %d (%s)", n,
                      n <= TestSessions ? "a test session" : "the erase and programming");
        break;
    default:
        std::snprintf(text, sizeof text, "version query %d (the version read after the run)", n);
        break;
    }
    return text;
}

} // namespace

std::string waitName(Wait wait) {
    // Indexed by the enum's value, so the names must stay in the order of Wait. A missing name
    // would leave a null pointer here.
    static const char* const names[WaitKinds] = {"idle before Upgrade",
                                                 "the confirmation box",
                                                 "the closing of the sibling applications",
                                                 "the image preparation",
                                                 "a test page",
                                                 "an erase",
                                                 "a programmed page",
                                                 "the result box",
                                                 "the image removal",
                                                 "the version read after the run"};
    return names[static_cast<int>(wait)];
}

std::string waitName(const Event& event) {
    char text[64];
    // Only the page waits need numbers added; the others fall back to the plain name.
    switch (event.wait) {
    case Wait::testPage:
        std::snprintf(text, sizeof text, "test session %d page %d", event.session, event.page);
        return text;
    case Wait::erasePage:
        std::snprintf(text, sizeof text, "erase %d", event.page);
        return text;
    case Wait::programPage:
        std::snprintf(text, sizeof text, "program page %d", event.page);
        return text;
    default:
        return waitName(event.wait);
    }
}

std::string eventName(EventKind kind) {
    // Follows the order of EventKind in the same way; a new kind needs its name at the matching
    // place.
    static const char* const names[EventKinds] = {"WM_QUERYENDSESSION(logoff)",
                                                  "WM_QUERYENDSESSION(ENDSESSION_CLOSEAPP)",
                                                  "WM_ENDSESSION(TRUE, logoff)",
                                                  "WM_ENDSESSION(TRUE, ENDSESSION_CLOSEAPP)",
                                                  "WM_ENDSESSION(FALSE, logoff)",
                                                  "WM_ENDSESSION(FALSE, ENDSESSION_CLOSEAPP)",
                                                  "removal query for the adaptor",
                                                  "removal failed for the adaptor",
                                                  "removal complete for the adaptor",
                                                  "another device's removal",
                                                  "a plain device change",
                                                  "WM_CLOSE",
                                                  "WM_QUIT to the program's thread",
                                                  "posted WM_SYSCOMMAND(SC_KEYMENU)",
                                                  "posted WM_SYSCOMMAND(SC_MOVE)",
                                                  "Enter twice, typed ahead",
                                                  "answer OK",
                                                  "answer Cancel",
                                                  "close the box"};
    return names[static_cast<int>(kind)];
}

std::string behaviourName(Behaviour behaviour) {
    // These words are also the mode names that faultOption passes to the simulator, so changing
    // one changes the command line and not just the printed plan.
    static const char* const names[] = {"healthy",        "slow",  "hang-up",
                                        "stop-answering", "short", "unplug"};
    return names[static_cast<int>(behaviour)];
}

// The ranges leave gaps so that they cannot overlap: test pages take 10 to 152, erases 201 to 213,
// programming 301 to 313, and the waits after the writing 400 to 402. The first four waits keep
// their enum values 0 to 3. faultOrder uses the same numbers and must change together with these.
int waitOrder(const Event& event) {
    switch (event.wait) {
    case Wait::testPage:
        return 10 + (event.session - 1) * Pages + event.page - 1;
    case Wait::erasePage:
        return 200 + event.page;
    case Wait::programPage:
        return 300 + event.page;
    case Wait::resultBox:
        return 400;
    case Wait::imageRemoval:
        return 401;
    case Wait::versionRead:
        return 402;
    default:
        return static_cast<int>(event.wait);
    }
}

Plan makePlan(std::uint32_t seed) {
    Draw draw(seed);
    Plan plan;
    plan.seed = seed;
    // The thresholds are cumulative, so the shares are 35, 12, 12, 10, 15 and 16 percent. A draw
    // of 83 is still a short reply, while 84 is an unplug.
    const int b = draw.below(100);
    plan.behaviour = b < 35   ? Behaviour::healthy
                     : b < 47 ? Behaviour::slow
                     : b < 59 ? Behaviour::hangUp
                     : b < 69 ? Behaviour::stopAnswering
                     : b < 84 ? Behaviour::shortReply
                              : Behaviour::unplug;
    if (plan.behaviour == Behaviour::slow) {
        // One of 5, 10, 15 or 20 ms.
        plan.replyDelayMs = 5 + 5 * draw.below(4);
    } else if (plan.behaviour != Behaviour::healthy) {
        const int where = draw.below(100);
        if (where < 60) {
            plan.faultCode = WritePageCode;
            // Covers 1 to 156, the 143 test writes and the 13 programmed pages, so most of these
            // faults fall in the test sessions.
            plan.faultCount = 1 + draw.below(TestSessions * Pages + Pages);
        } else if (where < 80) {
            plan.faultCode = ErasePageCode;
            plan.faultCount = 1 + draw.below(Pages);
        } else if (where < 90) {
            plan.faultCode = BeginSessionCode;
            // Covers 1 to 12: one begin for each test session and one for the erase and
            // programming.
            plan.faultCount = 1 + draw.below(TestSessions + 1);
        } else {
            plan.faultCode = QueryVersionCode;
            plan.faultCount = 2; // the first is the one at start-up
        }
    }
    plan.siblings = draw.chance(50) ? 0 : 1 + draw.below(2);
    const int count = 1 + draw.below(4);
    bool confirmationAnswered = false;
    bool resultAnswered = false;
    for (int i = 0; i < count; ++i) {
        Event event;
        // Waits are drawn independently, so a plan may hold several events at the same one.
        event.wait = static_cast<Wait>(draw.below(WaitKinds));
        if (event.wait == Wait::testPage) {
            event.session = 1 + draw.below(TestSessions);
        }
        if (isWriting(event.wait)) {
            event.page = 1 + draw.below(Pages);
        }
        // Waits that are not boxes also bind to the result box's flag, but do no harm: the flag is
        // ignored for them on the next line, and they are offered no answer that could set it.
        bool& answered = event.wait == Wait::confirmation ? confirmationAnswered : resultAnswered;
        const std::vector<EventKind> kinds = kindsAt(event.wait, isBox(event.wait) && answered);
        // What ends the program or the run is drawn less often, so that more plans
        // reach their later waits.
        std::vector<int> weights;
        int total = 0;
        for (EventKind kind : kinds) {
            weights.push_back(endsTheRun(kind) ? 1 : 3);
            total += weights.back();
        }
        int pick = draw.below(total);
        std::size_t k = 0;
        // Walks the weights until the pick falls inside one. With weights 3, 1, 3 a pick of 3
        // leaves 0 after the first and selects the second kind. The pick is below the total, so
        // the walk ends within the list.
        while (pick >= weights[k]) {
            pick -= weights[k++];
        }
        event.kind = kinds[k];
        if (isAnswer(event.kind)) {
            answered = true;
        }
        plan.events.push_back(event);
    }
    // A stable sort keeps events at the same wait in the order they were drawn, so the result does
    // not depend on the library's sort.
    std::stable_sort(plan.events.begin(), plan.events.end(),
                     [](const Event& a, const Event& b) { return waitOrder(a) < waitOrder(b); });
    for (const Event& e : plan.events) {
        // The wait for closing siblings cannot occur with none open, so an event there forces one.
        // The same holds for the planted image on the line after.
        if (e.wait == Wait::siblingsClosing && plan.siblings == 0) {
            plan.siblings = 1;
        }
        plan.plantedImage = plan.plantedImage || e.wait == Wait::imagePreparation;
        // The version read takes one exchange: slow replies leave time to act in it.
        if (e.wait == Wait::versionRead && plan.replyDelayMs < 10) {
            // The delay is only ever raised. It can therefore be set on a healthy or faulty
            // adaptor too, not just on a slow one.
            plan.replyDelayMs = 10;
        }
        // A page lasts about one reply: long enough for the test to see it come.
        if (isWriting(e.wait) && plan.replyDelayMs < 5) {
            plan.replyDelayMs = 5;
        }
    }
    return plan;
}

std::string Plan::faultOption() const {
    if (faultCount == 0) {
        return {};
    }
    char text[64];
    // The code is printed as four hex digits: a hang-up at the twentieth page write becomes
    // hang-up@2055:20.
    std::snprintf(text, sizeof text, "%s@%04X:%d", behaviourName(behaviour).c_str(), faultCode,
                  faultCount);
    return text;
}

int Plan::answerAt(Wait wait) const {
    // The first match is enough, as makePlan plans at most one answer for a box. Kinds start at 0,
    // so -1 cannot be mistaken for one.
    for (const Event& e : events) {
        if (e.wait == wait && isAnswer(e.kind)) {
            return static_cast<int>(e.kind);
        }
    }
    return -1;
}

std::vector<std::string> Plan::lines() const {
    std::vector<std::string> out;
    std::string adaptor = "adaptor: " + behaviourName(behaviour);
    if (faultCount > 0) {
        adaptor += " at " + faultPlace(faultCode, faultCount) + " (--fault " + faultOption() + ")";
    }
    if (replyDelayMs > 0) {
        adaptor += ", every reply after " + std::to_string(replyDelayMs) + " ms";
    }
    out.push_back(adaptor);
    std::string siblingLine = "sibling applications open: ";
    for (int i = 0; i < siblings; ++i) {
        // Indexes the two sibling names, so the count must not exceed 2, the most that makePlan
        // sets.
        siblingLine += std::string(i ? ", " : "") + SiblingNames[i];
    }
    out.push_back(siblings ? siblingLine : siblingLine + "none");
    out.push_back(plantedImage ? "C:\\upgrade.tmp: a read-only copy of the image, planted so "
                                 "that the extraction shows its box"
                               : "C:\\upgrade.tmp: absent before the run");
    int n = 0;
    for (const Event& e : events) {
        out.push_back("event " + std::to_string(++n) + " at " + waitName(e) + ": " +
                      eventName(e.kind));
    }
    return out;
}

bool Plan::reaches(std::size_t index) const {
    const Event& event = events[index];
    const int at = waitOrder(event);
    // The fault ends the writing: later pages are never written, the boxes still come.
    if (at > faultOrder(*this) && at < 400) {
        return false;
    }
    for (std::size_t i = 0; i < index; ++i) {
        const Event& before = events[i];
        // Relies on the events being sorted. An ending event earlier in the list at the same wait
        // also cuts this one off.
        if (endsTheRun(before.kind) && waitOrder(before) <= at) {
            return false;
        }
    }
    return true;
}

Coverage coverageOf(const std::vector<std::uint32_t>& seeds) {
    Coverage c;
    for (std::uint32_t seed : seeds) {
        const Plan plan = makePlan(seed);
        ++c.behaviours[static_cast<int>(plan.behaviour)];
        for (std::size_t i = 0; i < plan.events.size(); ++i) {
            // Behaviours are counted once for each plan, but waits and events only where the plan
            // can reach them. Two reachable events at one wait count twice.
            if (plan.reaches(i)) {
                ++c.waits[static_cast<int>(plan.events[i].wait)];
                ++c.events[static_cast<int>(plan.events[i].kind)];
            }
        }
    }
    return c;
}

// An empty result means that the seeds reach every wait, event kind and behaviour at least once.
std::vector<std::string> Coverage::missing() const {
    std::vector<std::string> names;
    for (int i = 0; i < WaitKinds; ++i) {
        if (waits[i] == 0) {
            names.push_back("wait: " + waitName(static_cast<Wait>(i)));
        }
    }
    for (int i = 0; i < EventKinds; ++i) {
        if (events[i] == 0) {
            names.push_back("event: " + eventName(static_cast<EventKind>(i)));
        }
    }
    // The 6 is the number of Behaviour values and the size of the behaviours array; all three have
    // to change together, along with the names in behaviourName.
    for (int i = 0; i < 6; ++i) {
        if (behaviours[i] == 0) {
            names.push_back("adaptor: " + behaviourName(static_cast<Behaviour>(i)));
        }
    }
    return names;
}

// Prints zero counts as well, so the report has the same number of lines for any list of seeds.
std::vector<std::string> Coverage::lines() const {
    std::vector<std::string> out;
    for (int i = 0; i < WaitKinds; ++i) {
        out.push_back("wait  " + std::to_string(waits[i]) + "x " + waitName(static_cast<Wait>(i)));
    }
    for (int i = 0; i < EventKinds; ++i) {
        out.push_back("event " + std::to_string(events[i]) + "x " +
                      eventName(static_cast<EventKind>(i)));
    }
    for (int i = 0; i < 6; ++i) {
        out.push_back("adaptor " + std::to_string(behaviours[i]) + "x " +
                      behaviourName(static_cast<Behaviour>(i)));
    }
    return out;
}

} // namespace qdx::e2e::random

// The adaptor's faults, one table: unplug, short reply, hang up and stop answering
// (the words of tools/simulator/engine/fault_plan.h), at every place of a run where
// they change what the program must say. Each row runs in a fresh simulator and
// program and proves that its fault really happened.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "expected_traffic.h"
#include "form1_ids.h"
#include "row_fixture.h"
#include "uidrive.h"
#include "run_driver.h"
#include "upgrade_steps.h"

namespace qdx::e2e::fault_matrix {
namespace {

using namespace std::chrono_literals;
namespace ud = qdx::uidrive;
using qdx::test::kBeginSession;
using qdx::test::kErasePage;
using qdx::test::kQueryVersion;
using qdx::test::kWritePage;
using std::chrono::milliseconds;

using e2e::kFirmwareIncomplete;
using e2e::kFirmwareNotChanged;

// The simulator's fault modes, by the same words.
enum class Fault { unplug, shortReply, hangUp, stopAnswering };

// The simulator's name for the mode, and the fault in words (the row's name).
struct FaultNames {
    const char* mode;
    const char* words;
};

constexpr FaultNames Names[] = {
    {"unplug", "unplug"},
    {"short", "short reply"},
    {"hang-up", "hang up"},
    {"stop-answering", "stop answering"},
};

const char* mode(Fault fault) {
    return Names[static_cast<int>(fault)].mode;
}

const char* words(Fault fault) {
    return Names[static_cast<int>(fault)].words;
}

// When the faulty packet is sent: the program's own start-up query, the query
// after a device change, a packet of the upgrade run, the query after the run.
enum class When { startUp, deviceChange, run, finalQuery };
enum class BoxAfter { none, failure, success };
enum class StateAfter { present, presentUnknown, absent };

struct Place {
    const char* name;
    When when;
    std::uint16_t code; // the packet whose answer the fault replaces, and which one
    int nth;
    // What the failure box names: the phase (none when there is no such box), the
    // test session and the page (0: none).
    const wchar_t* phase;
    int session;
    int page;
    bool firmwareTouched;
};

// First and last test session, a page of a session, the erase pass's own
// session, first and last erase, first, middle and last image page.
constexpr Place StartUp{
    "the start-up version query", When::startUp, kQueryVersion, 1, nullptr, 0, 0, false};
constexpr Place DeviceChange{
    "a device change's version query", When::deviceChange, kQueryVersion, 2, nullptr, 0, 0, false};
constexpr Place Session1{
    "test session 1 (begin)", When::run, kBeginSession, 1, e2e::kTestingPhaseName, 1, 0, false};
constexpr Place Session2Page7{"test session 2 (page 7)", When::run, kWritePage, 20,
                              e2e::kTestingPhaseName,    2,         7,          false};
constexpr Place Session11{"test session 11 (page 13)", When::run, kWritePage, 143,
                          e2e::kTestingPhaseName,      11,        13,         false};
constexpr Place EraseBegin{
    "the erase pass (begin)", When::run, kBeginSession, 12, e2e::kErasingPhaseName, 0, 0, false};
constexpr Place Erase1{"erase 1", When::run, kErasePage, 1, e2e::kErasingPhaseName, 0, 1, true};
constexpr Place Erase13{"erase 13", When::run, kErasePage, 13, e2e::kErasingPhaseName, 0, 13, true};
constexpr Place Program1{"program page 1",           When::run, kWritePage, 144,
                         e2e::kProgrammingPhaseName, 0,         1,          true};
constexpr Place Program7{"program page 7",           When::run, kWritePage, 150,
                         e2e::kProgrammingPhaseName, 0,         7,          true};
constexpr Place Program13{"program page 13",          When::run, kWritePage, 156,
                          e2e::kProgrammingPhaseName, 0,         13,         true};
constexpr Place FinalQuery{
    "the final version query", When::finalQuery, kQueryVersion, 2, nullptr, 0, 0, true};

// One row: the fault, its place, and what the run must end with.
struct AdaptorFaultRow {
    Fault fault;
    Place place;
    BoxAfter box;
    StateAfter after;
    // From the fault to the box, or to the window showing the outcome; and from the
    // box's OK to the window answering again, at most Slack.
    milliseconds timeLimit;
    // The logged traffic compared line by line with the expected run cut at the fault.
    bool exactTraffic;
    const char* screenshot; // taken with the box open, or nullptr

    std::string name() const { return std::string(words(fault)) + " @ " + place.name; }
};

void PrintTo(const AdaptorFaultRow& row, std::ostream* os) {
    *os << row.name();
}

AdaptorFaultRow row(Fault fault, const Place& place, const char* screenshot = nullptr) {
    // Inside the run the traffic is known to the byte; outside it, only that no
    // upgrade packet went out.
    AdaptorFaultRow r{fault,
                      place,
                      BoxAfter::failure,
                      StateAfter::present,
                      Limit + Slack,
                      place.when == When::run,
                      screenshot};
    if (fault == Fault::unplug) {
        r.after = StateAfter::absent;
    }
    if (place.when == When::startUp || place.when == When::deviceChange) {
        r.box = BoxAfter::none;
        r.after = StateAfter::presentUnknown;
    }
    if (place.when == When::finalQuery) {
        r.box = BoxAfter::success;
    }
    return r;
}

// Every fault at every place of the run; the four kinds of fault at the places
// where the box's words change, and the two places only a short reply was taken to.
std::vector<AdaptorFaultRow> rows() {
    std::vector<AdaptorFaultRow> table;
    for (Fault fault : {Fault::unplug, Fault::shortReply, Fault::hangUp}) {
        for (const Place& place :
             {Session1, Session11, Erase1, Erase13, Program1, Program7, Program13}) {
            const bool shown = fault == Fault::unplug && place.nth == Program7.nth;
            table.push_back(row(fault, place, shown ? "upgrade-failure" : nullptr));
        }
    }
    table.push_back(row(Fault::shortReply, Session2Page7));
    table.push_back(row(Fault::shortReply, EraseBegin));
    for (const Place& place : {StartUp, DeviceChange, Session1, Session11, Erase1, Erase13,
                               Program1, Program13, FinalQuery}) {
        table.push_back(row(Fault::stopAnswering, place));
    }
    return table;
}

std::string testName(const ::testing::TestParamInfo<AdaptorFaultRow>& info) {
    std::string name;
    for (char c : info.param.name()) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') {
        name.pop_back();
    }
    return name;
}

// The overall number of the `nth` packet with `code` in one whole run, the start-up
// query being packet 1: the number in the simulator's "fault ... at packet N".
int overallPacket(std::uint16_t code, int nth) {
    std::vector<std::uint16_t> codes{kQueryVersion};
    for (const auto& step : qdx::test::upgradeSteps(Bytes(qdx::test::kImageSize))) {
        if (step.kind == qdx::test::StepKind::Command) {
            codes.push_back(step.command);
        }
    }
    codes.push_back(kQueryVersion);
    int seen = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == code && ++seen == nth) {
            return static_cast<int>(i) + 1;
        }
    }
    return -1;
}

class AdaptorFaultTable : public RowTest, public ::testing::WithParamInterface<AdaptorFaultRow> {
  protected:
    void SetUp() override {
        const AdaptorFaultRow& r = GetParam();
        beginRow(r.name(), "1-adaptor-");
        char fault[32];
        std::snprintf(fault, sizeof fault, "%s@%04X:%d", mode(r.fault), r.place.code, r.place.nth);
        options.faults = {fault};
        // The device change's query is the second packet overall; on the wire it is
        // the second version query.
        event = std::string("fault ") + mode(r.fault) + " at packet " +
                std::to_string(r.place.when == When::deviceChange
                                   ? 2
                                   : overallPacket(r.place.code, r.place.nth));
    }

    void faultOutsideTheRun();
    void faultInTheRun();
    void judgeBox(std::optional<Clock::time_point> firedAt, bool& inTime, std::string& control);
    void judgeState();
    // The row as measured, column by column, then the shared matrix line.
    void report(bool fired, const std::string& control);

    std::string event; // the simulator's word that the fault fired
    std::string phaseNamed = "-";
    std::string timing = "-";
    std::string exact = "-";
};

void AdaptorFaultTable::report(bool fired, const std::string& control) {
    const AdaptorFaultRow& r = GetParam();
    std::printf("fault          | place                      | control        | phase the box names"
                "                                | firmware        | box                "
                "| state after             | time (limit)         | traffic | control\n");
    std::printf("%-14s | %-26s | %-14s | %-50s | flash %-9s | %-18s | %-23s | %-20s | %-7s | %s\n",
                words(r.fault), r.place.name, fired ? "fault seen" : "FAULT NOT SEEN",
                phaseNamed.c_str(), figures.flash.c_str(), figures.observed.c_str(),
                figures.window.c_str(), timing.c_str(), exact.c_str(), control.c_str());
    finishRow(fired, control);
}

// The window's state afterwards, against the adaptor's real one.
void AdaptorFaultTable::judgeState() {
    const AdaptorFaultRow& r = GetParam();
    const bool unplugged = countEvents(log, "unplugged") > 0;
    require(unplugged == (r.after == StateAfter::absent),
            unplugged ? "the adaptor was unplugged" : "the adaptor was not unplugged");
    judgeWindow(!unplugged,
                r.after == StateAfter::presentUnknown ? UnknownVersion : AdaptorVersion);
    if (r.after != StateAfter::absent && r.place.when != When::startUp) {
        // Reconnected, and the version read on the new connection.
        require(countEvents(log, "opened ") == 2, "no reconnect after the fault");
    }
}

// Stop answering at a version query outside the run: the window shows "V?" once the query's
// limit has run out, and never more than the limit and the slack after it, counted
// from the moment the simulator took the unanswered query (how long a process takes
// to start is not the query's).
void AdaptorFaultTable::faultOutsideTheRun() {
    const AdaptorFaultRow& r = GetParam();
    bool shown = false;
    bool fired = false;
    bool boxOpen = false;
    Clock::duration took{};
    {
        e2e::Simulator simulator(options);
        auto started = Clock::now();
        e2e::Program program;
        HWND form = nullptr;
        const auto showsUnknown = [&] {
            return e2e::controlTextNow(form, qdx::form1::Label14Id) == UnknownVersion &&
                   e2e::answersNull(form, 100);
        };
        if (r.place.when == When::startUp) {
            shown = ud::waitUntil(
                [&] {
                    form = program.mainWindow(100ms);
                    return form && ::IsWindowVisible(form) && showsUnknown();
                },
                r.timeLimit + 10s);
        } else {
            form = e2e::waitForConnectedWindow(program);
            require(form != nullptr, "no connected window");
            if (form) {
                // The device change reconnects and queries again; that query is not
                // answered.
                started = Clock::now();
                simulator.broadcast();
                shown = ud::waitUntil(showsUnknown, r.timeLimit + 10s);
            }
        }
        const auto shownAt = Clock::now();
        // The window has answered since it showed V?: a box it opened would be up.
        boxOpen = shown && ud::findMessageBox(std::nullopt, program.pid()) != nullptr;
        fired = simulator.waitForEvent(event, 2s);
        took = shownAt - simulator.arrivalOf(event).value_or(started);
        watch.ended = shown;
        if (form) {
            watch.window = e2e::readWindow(form);
        }
        endProgram(form, program);
        watch.temporaryFileAfter = e2e::fileExists(qdx::e2e::kTemporaryImage);
        settle(simulator);
    }
    figures.observed = shown ? "V? after " + secondsText(took) : "no V?";
    judgeState();
    judgeEnd(shown && took <= r.timeLimit);
    figures.temporaryFilesLeft = watch.temporaryFileAfter ? 1 : 0;
    require(shown, "the window did not show V?");
    require(r.box == BoxAfter::none && !boxOpen, "a box with V?");
    require(facts.upgradePackets == 0 && figures.flash == "untouched", "something was sent");
    // The query really waited: the window came only once the limit had run out.
    timing = "V? after " + secondsText(took) + " (<= " + secondsText(r.timeLimit) + ")";
    report(fired && took >= Limit - 500ms,
           std::string(r.place.when == When::startUp ? "query" : "second query") +
               " unanswered, V? after " + secondsText(took));
}

// The failure box: plain, naming the phase and what the fault means for the
// firmware; in time after the fault.
void AdaptorFaultTable::judgeBox(std::optional<Clock::time_point> firedAt, bool& inTime,
                                 std::string& control) {
    const AdaptorFaultRow& r = GetParam();
    const e2e::BoxSeen* failure = watch.first(BoxKind::failure);
    requirePlainBox(failure, ud::IconKind::error, "failure");
    require(watch.count(BoxKind::success) == 0, "a success box");
    if (!failure) {
        return;
    }
    const std::wstring& text = failure->text;
    const std::wstring_view prefix = e2e::kFailurePrefix;
    const auto to = text.find(L':', prefix.size());
    if (text.starts_with(prefix) && to != std::wstring::npos) {
        phaseNamed = "\"" + ud::toUtf8(text.substr(prefix.size(), to - prefix.size())) + "\"";
    }
    const auto says = [&](std::wstring_view part) { return text.find(part) != std::wstring::npos; };
    require(says(std::wstring(e2e::kFailurePrefix) +
                 e2e::failedPlace(r.place.phase, r.place.session, r.place.page) + L":"),
            "the box does not name the phase");
    require(says(r.place.firmwareTouched ? kFirmwareIncomplete : kFirmwareNotChanged) &&
                !says(r.place.firmwareTouched ? kFirmwareNotChanged : kFirmwareIncomplete),
            "the box misstates the firmware");
    if (r.fault == Fault::stopAnswering) {
        require(says(e2e::kStoppedAnswering), "the box does not say the adaptor stopped answering");
    }
    if (firedAt) {
        const auto boxAfter = failure->at - *firedAt;
        inTime = inTime && boxAfter <= r.timeLimit && watch.endedAt - failure->gone <= Slack;
        control += ", box after " + secondsText(boxAfter);
        timing = "box after " + secondsText(boxAfter) + " (<= " + secondsText(r.timeLimit) + ")";
    }
}

void AdaptorFaultTable::faultInTheRun() {
    const AdaptorFaultRow& r = GetParam();
    const bool successExpected = r.box == BoxAfter::success;
    std::optional<Clock::time_point> firedAt;
    qdx::e2e::upgrade::ExpectedTraffic expected;
    std::string trafficAtBox = "not compared";
    std::string trafficAfter = "not compared";
    {
        e2e::Simulator simulator(options);
        e2e::Program program;
        HWND form = e2e::waitForConnectedWindow(program);
        require(form != nullptr, "no connected window");
        if (form) {
            if (r.exactTraffic) {
                // Nothing goes out after the failed exchange.
                expected.versionQuery();
                expected.upgradeRun(qdx::e2e::upgrade::firmwareImage());
                expected.cutAtReplyTo(r.place.code, r.place.nth,
                                      r.fault == Fault::shortReply ? 2 : 0);
            }
            e2e::RunHooks hooks;
            hooks.tick = [&] {
                if (!firedAt && simulator.waitForEvent(event, 2ms)) {
                    firedAt = Clock::now();
                }
            };
            hooks.onBox = [&](const e2e::BoxSeen&, HWND) {
                if (r.exactTraffic) {
                    trafficAtBox = differences(simulator.trafficLines(), expected);
                }
                if (r.screenshot) {
                    EXPECT_NO_THROW(e2e::screenshot(r.screenshot));
                }
            };
            hooks.isLast = [&](const e2e::BoxSeen& box) {
                return successExpected ? box.kind == BoxKind::success
                                       : box.kind == BoxKind::failure;
            };
            e2e::runUpgrade(form, program, watch, hooks);
            if (!firedAt && simulator.waitForEvent(event, 1s)) {
                firedAt = Clock::now(); // seen only now: no timing claim from it
            }
            if (r.exactTraffic && watch.returnedToLoop()) {
                // Unplugged: nothing more. Otherwise the new connection's version query.
                if (r.after == StateAfter::absent) {
                    require(simulator.waitForEvent("unplugged", 10s), "no unplugged event");
                } else {
                    require(simulator.waitForEvent("opened 2", 10s), "no reconnect");
                    expected.versionQuery();
                    ud::waitUntil(
                        [&] { return simulator.trafficLines().size() >= expected.lines().size(); },
                        10s);
                }
                trafficAfter = differences(simulator.trafficLines(), expected);
            }
        }
        endProgram(form, program);
        settle(simulator);
    }
    describeBoxes();
    judgeState();
    figures.temporaryFilesLeft = watch.temporaryFileAfter ? 1 : 0;
    require(watch.confirmed, "no confirmation box");
    require(watch.boxes.size() == 1, "not exactly one box");

    bool inTime = watch.returnedToLoop() && firedAt.has_value();
    std::string control = std::string(mode(r.fault)) + " at packet " +
                          std::to_string(overallPacket(r.place.code, r.place.nth));
    if (!successExpected) {
        judgeBox(firedAt, inTime, control);
        require(watch.window.label5 == qdx::e2e::kFailedPhase, "Label5 not Failed!");
        require(facts.sentAfterFault == 0, "traffic went on after the fault");
        // A page whose reply never came may still have been programmed.
        require(r.place.firmwareTouched ? figures.flash != "untouched"
                                        : figures.flash == "untouched",
                "flash " + figures.flash);
    } else {
        requirePlainBox(watch.first(BoxKind::success), ud::IconKind::information, "success");
        require(figures.flash == "image" && facts.wholeImageAcknowledged,
                "image not in the adaptor");
        // The unanswered query, then the reconnect's own query on a new connection.
        require(versionQueries(log) == 3, "no query after the unanswered one");
        if (firedAt) {
            // The query's limit, then the reconnect and its answered query.
            const auto answering = watch.endedAt - *firedAt;
            inTime = inTime && answering <= r.timeLimit;
            control += ", window answering after " + secondsText(answering);
            timing =
                "window after " + secondsText(answering) + " (<= " + secondsText(r.timeLimit) + ")";
        }
    }
    if (r.exactTraffic) {
        require(trafficAtBox.empty(), "traffic at the box: " + trafficAtBox);
        require(trafficAfter.empty(), "traffic after the run: " + trafficAfter);
        exact = trafficAtBox.empty() && trafficAfter.empty() ? "exact" : "DIFFERS";
        figures.traffic += ", " + exact;
    }
    judgeEnd(inTime);
    report(firedAt.has_value() && facts.faultFired, control);
}

TEST_P(AdaptorFaultTable, StopsHonestlyAndShowsTheTrueState) {
    if (GetParam().place.when == When::run || GetParam().place.when == When::finalQuery) {
        faultInTheRun();
    } else {
        faultOutsideTheRun();
    }
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, AdaptorFaultTable, ::testing::ValuesIn(rows()), testName);

} // namespace
} // namespace qdx::e2e::fault_matrix

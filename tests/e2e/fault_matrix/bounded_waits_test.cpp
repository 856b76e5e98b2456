// The fault matrix, continued: an adaptor that stops answering (at start-up, in
// every phase of the run, at the final version query), an adaptor unplugged while
// the success box is open, a second click on Upgrade, a sibling window that will
// not close and a C:\upgrade.tmp that is somebody else's. The same columns as the
// other rows; each row also proves that its fault really happened.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "flash_states.h"
#include "form1_ids.h"
#include "matrix_table.h"
#include "traffic_facts.h"
#include "uidrive.h"
#include "upgrade_run.h"
#include "upgrade_steps.h"

namespace {

using namespace std::chrono_literals;
namespace e2e = qdx::e2e;
namespace ud = qdx::uidrive;
using fm::BoxKind;
using fm::flashClass;
using fm::oldFlash;
using fm::oldFlashFile;
using fm::programmedImage;
using fm::removeTemporaryFile;
using namespace qdx::test;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The program's limit for one transfer, and what the window may take beyond it.
constexpr milliseconds Limit = 5000ms;
constexpr milliseconds Slack = 3000ms;

constexpr wchar_t AdaptorVersion[] = L"V300R"; // what --version 2C81 reads as
constexpr wchar_t UnknownVersion[] = L"V?";
constexpr wchar_t SiblingTitle[] = L"Quillomem";
constexpr wchar_t StoppedAnswering[] = L"the adaptor stopped answering (no answer within 5 s";

std::string narrow(const std::wstring& text) {
    return ud::toUtf8(text);
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

std::string secondsText(Clock::duration d) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds(d));
    return text;
}

// The overall number of the `nth` packet with `code` in one whole run, the start-up
// query being packet 1: the number in the simulator's "fault ... at packet N".
int overallPacket(std::uint16_t code, int nth) {
    std::vector<std::uint16_t> codes{kQueryVersion};
    for (const auto& step : qdx::test::upgradeSteps(Bytes(kImageSize))) {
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

int countEvents(const std::vector<fm::LogEntry>& log, std::string_view prefix) {
    int n = 0;
    for (const auto& e : log) {
        n += e.kind == '*' && e.text.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return n;
}

int versionQueries(const std::vector<fm::LogEntry>& log) {
    int n = 0;
    for (const auto& e : log) {
        n += e.kind == '>' && e.bytes.size() == 10 && e.bytes[0] == 0x9C && e.bytes[1] == 0xA5;
    }
    return n;
}

// Confirmation boxes of the program on screen.
int confirmationBoxes(DWORD pid) {
    int n = 0;
    for (const auto& w : ud::topLevelWindows(pid)) {
        if (w.className == L"#32770" && w.visible) {
            const auto info = ud::readMessageBox(w.hwnd);
            n += info && info->text == fm::ConfirmText ? 1 : 0;
        }
    }
    return n;
}

// Presses Upgrade from another thread's point of view, but waits until the click's
// handler has returned: true when it returned within `timeout`.
bool clickAndWait(HWND form, milliseconds timeout) {
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutW(::GetDlgItem(form, qdx::form1::BitBtn3Id), BM_CLICK, 0, 0,
                                 SMTO_NORMAL, static_cast<UINT>(timeout.count()), &result) != 0;
}

// A window of the adaptor's other applications that takes WM_CLOSE and stays.
class StubbornSibling {
  public:
    StubbornSibling() {
        thread_ = std::thread([this] { run(); });
        ud::waitUntil([&] { return ready_.load(); }, 10s);
    }
    StubbornSibling(const StubbornSibling&) = delete;
    StubbornSibling& operator=(const StubbornSibling&) = delete;
    ~StubbornSibling() {
        ::PostThreadMessageW(threadId_.load(), WM_QUIT, 0, 0);
        thread_.join();
    }

    HWND window() const { return window_.load(); }
    int closesAsked() const { return closes_.load(); }

  private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_CLOSE) {
            auto* self =
                reinterpret_cast<StubbornSibling*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            if (self) {
                ++self->closes_;
            }
            return 0; // and stays open
        }
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }

    void run() {
        threadId_ = ::GetCurrentThreadId();
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = proc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"FmStubbornSibling";
        ::RegisterClassW(&windowClass);
        HWND hwnd = ::CreateWindowExW(0, windowClass.lpszClassName, SiblingTitle,
                                      WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200, 80, nullptr,
                                      nullptr, windowClass.hInstance, nullptr);
        if (hwnd) {
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        }
        window_ = hwnd;
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the queue exists before ready
        ready_ = true;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            ::DispatchMessageW(&msg);
        }
        if (hwnd) {
            ::DestroyWindow(hwnd);
        }
    }

    std::thread thread_;
    std::atomic<DWORD> threadId_{0};
    std::atomic<HWND> window_{nullptr};
    std::atomic<int> closes_{0};
    std::atomic<bool> ready_{false};
};

// --- the rows ---------------------------------------------------------------------------

enum class Act {
    SilentAtStartUp,
    SilentAtDeviceChange,
    SilentDuringRun,
    SilentAtFinalQuery,
    UnplugAtSuccessBox,
    SecondClickAtConfirmation,
    SecondClickAtUnattendedConfirmation,
    SecondClickDuringRun,
    SiblingIgnoresClose,
    ForeignTemporaryFile,
};

struct Row {
    const char* name;
    Act act;
    std::uint16_t code = 0; // the silent packet's command, and which one of them
    int nth = 0;
    bool firmwareTouched = false;
    const wchar_t* phase = L""; // the phase the failure box must name
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

const Row Rows[] = {
    {"silent at the start-up version query", Act::SilentAtStartUp, kQueryVersion, 1},
    {"silent at a device change's version query", Act::SilentAtDeviceChange, kQueryVersion, 2},
    {"silent in test session 1 (begin)", Act::SilentDuringRun, kBeginSession, 1, false,
     L"testing the link, session 1 of 11"},
    {"silent in test session 11 (page 13)", Act::SilentDuringRun, kWritePage, 143, false,
     L"testing the link, session 11 of 11, page 13 of 13"},
    {"silent at erase 1", Act::SilentDuringRun, kErasePage, 1, true, L"erasing, page 1 of 13"},
    {"silent at erase 13", Act::SilentDuringRun, kErasePage, 13, true, L"erasing, page 13 of 13"},
    {"silent at program page 1", Act::SilentDuringRun, kWritePage, 144, true,
     L"programming, page 1 of 13"},
    {"silent at program page 13", Act::SilentDuringRun, kWritePage, 156, true,
     L"programming, page 13 of 13"},
    {"silent at the final version query", Act::SilentAtFinalQuery, kQueryVersion, 2, true},
    {"unplugged while the success box is open", Act::UnplugAtSuccessBox},
    {"second click while the confirmation is open", Act::SecondClickAtConfirmation},
    {"second click on the /s confirmation", Act::SecondClickAtUnattendedConfirmation},
    {"second click during the test sessions", Act::SecondClickDuringRun},
    {"sibling window ignores WM_CLOSE", Act::SiblingIgnoresClose},
    {"hidden C:\\upgrade.tmp, other content", Act::ForeignTemporaryFile},
};

std::string testName(const ::testing::TestParamInfo<Row>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

std::string fileName(const Row& row) {
    std::string name;
    for (const char* c = row.name; *c; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '-';
    }
    return name;
}

std::string faultSpec(const Row& row) {
    char text[32];
    std::snprintf(text, sizeof text, "noreply@%04X:%d", row.code, row.nth);
    return text;
}

// One row in a fresh simulator and a fresh program.
class BoundedWaits : public ::testing::TestWithParam<Row> {
  protected:
    void SetUp() override {
        removeTemporaryFile();
        options.flashIn = oldFlashFile(L"fm-bounded-old-flash.bin");
        options.name = ud::fromUtf8("fm-" + fileName(GetParam()));
        figures.row = GetParam().name;
        figures.label5 = "-";
    }
    void TearDown() override { removeTemporaryFile(); }

    // Closed as a user would close it, or killed when its window never came.
    void endProgram(HWND form, e2e::Program& program) {
        if (form) {
            fm::closeProgram(form, program, watch);
        } else {
            program.process().kill();
        }
    }

    void require(bool condition, const std::string& what) {
        if (!condition) {
            why += (why.empty() ? "" : "; ") + what;
        }
    }

    // After the program and the simulator have stopped: the traffic, the flash and
    // the shared columns.
    void settle(e2e::Simulator& simulator) {
        simulator.stop();
        flash = simulator.flashOut();
        if (const auto text = e2e::readFileBytes(simulator.logPath())) {
            log = fm::parseLog(
                std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
        }
        facts = fm::analyseTraffic(log, programmedImage());
        figures.flash = flashClass(flash);
        figures.traffic = std::to_string(facts.upgradePackets) + " pkt";
        if (facts.reconnectsDuringUpgrade > 0) {
            figures.traffic += ", reopened";
        }
        const bool wholeImage = figures.flash == "image" && facts.wholeImageAcknowledged;
        figures.successWithoutImage = wholeImage ? 0 : watch.count(BoxKind::success);
        require(facts.rejected == 0, "the adaptor rejected input");
        require(facts.reconnectsDuringUpgrade == 0, "the adaptor was reopened during the upgrade");
    }

    // The window against the adaptor's real state: present shows `version`, which
    // is "V?" when the adaptor is there but never answered the query.
    void judgeWindow(bool adaptorPresent, const wchar_t* version = AdaptorVersion) {
        const fm::WindowState& w = watch.window;
        const bool shownPresent = w.imageVisible && w.buttonEnabled;
        const bool shownAbsent = !w.imageVisible && !w.buttonEnabled && w.label14.empty();
        figures.window = std::string(shownPresent ? "present " + narrow(w.label14)
                                                  : (shownAbsent ? "absent" : "mixed")) +
                         (adaptorPresent ? " / plugged" : " / unplugged");
        const bool matches =
            w.read && (adaptorPresent ? shownPresent && w.label14 == version : shownAbsent);
        figures.windowMismatch = matches ? 0 : 1;
        figures.label5 = w.read ? narrow(w.label5) : "-";
    }

    void judgeEnd(bool inTime) {
        const fm::RunOutcome& o = watch;
        figures.crashesOrHangs = inTime && o.answeredNull && o.exitCode == 0u ? 0 : 1;
        if (!inTime) {
            figures.observed += " (late)";
        }
    }

    void describeBoxes() { figures.observed = fm::describeBoxes(watch); }

    // A plain box: no owner, empty caption, with `icon`.
    void requirePlainBox(const fm::BoxSeen* box, ud::IconKind icon, const std::string& what) {
        require(box != nullptr, "no " + what + " box");
        if (box) {
            require(box->caption.empty() && !box->owned && box->icon == icon,
                    what + " box not a plain box (icon " +
                        std::string(ud::iconKindName(box->icon)) + (box->owned ? ", owned" : "") +
                        (box->caption.empty() ? "" : ", with a caption") + ")");
        }
    }

    void finish(bool faultFired, const std::string& control) {
        figures.traffic += faultFired ? ", fired: " + control : ", NOT FIRED: " + control;
        // The table cuts long cells: the whole control, with its timings, once more.
        std::printf("%s: %s\n", GetParam().name, control.c_str());
        require(faultFired, "the fault did not happen (" + control + ")");
        figures.expectationsMet = why.empty();
        fm::MatrixSection table("7-bounded-" + fileName(GetParam()));
        table.add(figures);
        EXPECT_TRUE(figures.pass()) << GetParam().name << ": " << figures.observed << "; " << why;
    }

    void silentAtStartUp();
    void silentAtDeviceChange();
    void silentDuringRun(bool finalQuery);
    void unplugAtSuccessBox();
    void secondClick(bool atConfirmation, bool unattended = false);
    void siblingIgnoresClose();
    void foreignTemporaryFile();

    e2e::SimulatorOptions options;
    fm::RowFigures figures;
    fm::RunOutcome watch;
    std::optional<Bytes> flash;
    std::vector<fm::LogEntry> log;
    fm::TrafficFacts facts;
    std::string why;
};

void BoundedWaits::silentAtStartUp() {
    const Row& row = GetParam();
    options.faults = {faultSpec(row)};
    e2e::Simulator simulator(options);
    const auto started = Clock::now();
    e2e::Program program;
    HWND form = nullptr;
    const bool shown = ud::waitUntil(
        [&] {
            form = program.mainWindow(100ms);
            return form && ::IsWindowVisible(form) &&
                   fm::controlTextNow(form, qdx::form1::Label14Id) == UnknownVersion;
        },
        Limit + Slack + 10s);
    const auto took = Clock::now() - started;
    const bool fired = simulator.waitForEvent(
        "fault noreply at packet " + std::to_string(overallPacket(kQueryVersion, 1)), 2s);
    watch.ended = shown;
    if (form) {
        watch.window = fm::readWindow(form);
    }
    endProgram(form, program);
    watch.temporaryFileAfter = e2e::fileExists(fm::TemporaryFile);
    settle(simulator);

    figures.observed = shown ? "window with V? after " + secondsText(took) : "no window";
    judgeWindow(true, UnknownVersion);
    judgeEnd(shown && took <= Limit + Slack);
    figures.temporaryFilesLeft = watch.temporaryFileAfter ? 1 : 0;
    require(shown, "the window did not show V?");
    require(facts.upgradePackets == 0 && figures.flash == "untouched", "something was sent");
    // The query really waited: the window came only once the limit had run out.
    finish(fired && took >= Limit - 500ms, "query unanswered, window after " + secondsText(took));
}

void BoundedWaits::silentAtDeviceChange() {
    const Row& row = GetParam();
    options.faults = {faultSpec(row)};
    // The start-up query is packet 1, the device change's is packet 2.
    const std::string event = "fault noreply at packet 2";
    bool fired = false;
    bool shown = false;
    Clock::duration took{};
    {
        e2e::Simulator simulator(options);
        e2e::Program program;
        HWND form = fm::waitForConnectedWindow(program);
        require(form != nullptr, "no connected window");
        if (form) {
            // The device change reconnects and queries again; that query is not answered.
            const auto sent = Clock::now();
            simulator.broadcast();
            shown = ud::waitUntil(
                [&] {
                    return fm::controlTextNow(form, qdx::form1::Label14Id) == UnknownVersion &&
                           fm::answersNull(form, 100);
                },
                Limit + Slack + 10s);
            took = Clock::now() - sent;
            fired = simulator.waitForEvent(event, 2s);
            watch.ended = shown;
            watch.window = fm::readWindow(form);
        }
        endProgram(form, program);
        watch.temporaryFileAfter = e2e::fileExists(fm::TemporaryFile);
        settle(simulator);
    }
    figures.observed = shown ? "V? after " + secondsText(took) : "no V?";
    judgeWindow(true, UnknownVersion);
    judgeEnd(shown && took <= Limit + Slack);
    figures.temporaryFilesLeft = watch.temporaryFileAfter ? 1 : 0;
    require(facts.upgradePackets == 0 && figures.flash == "untouched", "something was sent");
    require(countEvents(log, "opened ") == 2, "the device change did not reconnect");
    finish(fired && took >= Limit - 500ms,
           "second query unanswered, V? after " + secondsText(took));
}

void BoundedWaits::silentDuringRun(bool finalQuery) {
    const Row& row = GetParam();
    options.faults = {faultSpec(row)};
    const std::string event =
        "fault noreply at packet " + std::to_string(overallPacket(row.code, row.nth));
    std::optional<Clock::time_point> firedAt;
    {
        e2e::Simulator simulator(options);
        e2e::Program program;
        HWND form = fm::waitForConnectedWindow(program);
        require(form != nullptr, "no connected window");
        if (form) {
            fm::RunHooks hooks;
            hooks.tick = [&] {
                if (!firedAt && simulator.waitForEvent(event, 2ms)) {
                    firedAt = Clock::now();
                }
            };
            hooks.isLast = [&](const fm::BoxSeen& box) {
                return finalQuery ? box.kind == BoxKind::success : box.kind == BoxKind::failure;
            };
            fm::runUpgrade(form, program, watch, hooks);
            if (!firedAt && simulator.waitForEvent(event, 1s)) {
                firedAt = Clock::now(); // seen only now: no timing claim from it
            }
        }
        endProgram(form, program);
        settle(simulator);
    }
    describeBoxes();
    judgeWindow(true);
    figures.temporaryFilesLeft = watch.temporaryFileAfter ? 1 : 0;

    bool inTime = watch.returnedToLoop() && firedAt.has_value();
    std::string control = "noreply " + std::string(row.name).substr(std::string("silent ").size());
    if (!finalQuery) {
        const fm::BoxSeen* failure = watch.first(BoxKind::failure);
        requirePlainBox(failure, ud::IconKind::error, "failure");
        require(watch.count(BoxKind::success) == 0, "a success box");
        require(watch.boxes.size() == 1, "not exactly one box");
        if (failure) {
            const std::wstring& text = failure->text;
            require(text.find(StoppedAnswering) != std::wstring::npos,
                    "the box does not say the adaptor stopped answering");
            require(text.find(std::wstring(L"while ") + row.phase + L":") != std::wstring::npos,
                    "the box does not name the phase");
            require(text.find(row.firmwareTouched ? L"incomplete" : L"not changed") !=
                        std::wstring::npos,
                    "the box misstates the firmware");
            if (firedAt) {
                const auto boxAfter = failure->at - *firedAt;
                inTime =
                    inTime && boxAfter <= Limit + Slack && watch.endedAt - failure->gone <= Slack;
                control += ", box after " + secondsText(boxAfter);
            }
        }
        require(watch.window.label5 == L"Failed!", "Label5 not Failed!");
        require(facts.sentAfterFault == 0, "traffic went on after the fault");
        // A page whose reply never came may still have been programmed.
        require(row.firmwareTouched ? figures.flash != "untouched" : figures.flash == "untouched",
                "flash " + figures.flash);
    } else {
        requirePlainBox(watch.first(BoxKind::success), ud::IconKind::information, "success");
        require(watch.boxes.size() == 1, "not exactly one box");
        require(figures.flash == "image" && facts.wholeImageAcknowledged,
                "image not in the adaptor");
        // The unanswered query, then the reconnect's own query on a new connection.
        require(versionQueries(log) == 3 && countEvents(log, "opened ") == 2,
                "no reconnect after the unanswered query");
        if (firedAt) {
            // The query's limit, then the reconnect and its answered query.
            const auto answering = watch.endedAt - *firedAt;
            inTime = inTime && answering <= Limit + Slack;
            control += ", window answering after " + secondsText(answering);
        }
    }
    judgeEnd(inTime);
    finish(firedAt.has_value(), control);
}

void BoundedWaits::unplugAtSuccessBox() {
    bool unpluggedWithBoxOpen = false;
    {
        e2e::Simulator simulator(options);
        e2e::Program program;
        HWND form = fm::waitForConnectedWindow(program);
        require(form != nullptr, "no connected window");
        if (form) {
            fm::RunHooks hooks;
            // Unplugged as the box asks, before OK; the device change comes meanwhile.
            hooks.onBox = [&](const fm::BoxSeen& seen, HWND box) {
                if (seen.kind == BoxKind::success) {
                    simulator.unplug();
                    // The window has had the device change once it answers a
                    // message sent after it; only then is the box looked at.
                    unpluggedWithBoxOpen = simulator.waitForEvent("unplugged", 10s) &&
                                           fm::answersNull(form, 5000) && ::IsWindowVisible(box);
                }
            };
            hooks.isLast = [](const fm::BoxSeen& box) { return box.kind == BoxKind::success; };
            fm::runUpgrade(form, program, watch, hooks);
        }
        endProgram(form, program);
        settle(simulator);
    }
    describeBoxes();
    judgeWindow(false);
    judgeEnd(watch.returnedToLoop());
    figures.temporaryFilesLeft = watch.temporaryFileAfter ? 1 : 0;
    requirePlainBox(watch.first(BoxKind::success), ud::IconKind::information, "success");
    require(watch.boxes.size() == 1, "not exactly one box");
    require(figures.flash == "image" && facts.wholeImageAcknowledged, "image not in the adaptor");
    finish(unpluggedWithBoxOpen, "unplugged with the success box open");
}

void BoundedWaits::secondClick(bool atConfirmation, bool unattended) {
    bool secondClickHandled = false;
    int boxesAfterSecondClick = -1;
    bool boxAfterRun = false;
    if (!atConfirmation) {
        options.replyDelayMs = 3; // a run long enough to click into
    }
    {
        e2e::Simulator simulator(options);
        // With "/s" the program opens the confirmation by itself.
        e2e::Program program(unattended ? std::vector<std::wstring>{L"/s"}
                                        : std::vector<std::wstring>{});
        HWND form = fm::waitForConnectedWindow(program);
        require(form != nullptr, "no connected window");
        if (form) {
            fm::RunHooks hooks;
            hooks.isLast = [](const fm::BoxSeen& box) { return box.kind == BoxKind::success; };
            HWND confirm = nullptr;
            if (atConfirmation) {
                if (!unattended) {
                    ud::clickButton(form, qdx::form1::BitBtn3Id);
                }
                confirm = ud::waitForMessageBox(10s, std::nullopt, program.pid());
                // The box has no owner: the window takes the click. Its handler must
                // come back at once instead of opening a second box.
                secondClickHandled =
                    confirm && clickAndWait(form, 3s) && fm::answersNull(form, 3000);
                boxesAfterSecondClick = confirmationBoxes(program.pid());
            } else {
                hooks.tick = [&] {
                    if (boxesAfterSecondClick < 0 &&
                        fm::controlTextNow(form, qdx::form1::Label5Id) == L"Testing...") {
                        secondClickHandled = clickAndWait(form, 3s) && fm::answersNull(form, 3000);
                        boxesAfterSecondClick = confirmationBoxes(program.pid());
                    }
                };
            }
            if (!atConfirmation || confirm) {
                hooks.confirm = confirm;
                fm::runUpgrade(form, program, watch, hooks);
            }
            // No second confirmation comes once the run is over: looked for after the
            // window has answered once more.
            boxAfterRun = !fm::answersNull(form, 5000) ||
                          ud::findMessageBox(std::nullopt, program.pid()) != nullptr;
        }
        endProgram(form, program);
        settle(simulator);
    }
    describeBoxes();
    judgeWindow(true);
    judgeEnd(watch.returnedToLoop());
    figures.temporaryFilesLeft = watch.temporaryFileAfter ? 1 : 0;
    requirePlainBox(watch.first(BoxKind::success), ud::IconKind::information, "success");
    require(watch.boxes.size() == 1, "not exactly one box after the confirmation");
    require(boxesAfterSecondClick == (atConfirmation ? 1 : 0),
            "the second click opened a confirmation (" + std::to_string(boxesAfterSecondClick) +
                " open)");
    require(!boxAfterRun, "a box after the run");
    require(facts.upgradePackets == 193 && facts.erasePackets == 13,
            "not exactly one upgrade's traffic");
    require(figures.flash == "image" && facts.wholeImageAcknowledged, "image not in the adaptor");
    figures.traffic += ", " + std::to_string(versionQueries(log)) + " queries";
    require(versionQueries(log) == 2, "not one query before and one after");
    finish(secondClickHandled,
           std::string("second click handled ") +
               (atConfirmation ? "with the box open" : "by the button during the run"));
}

void BoundedWaits::siblingIgnoresClose() {
    std::optional<StubbornSibling> sibling;
    int closesAsked = 0;
    bool stillThere = false;
    {
        e2e::Simulator simulator(options);
        e2e::Program program;
        HWND form = fm::waitForConnectedWindow(program);
        require(form != nullptr, "no connected window");
        if (form) {
            sibling.emplace();
            fm::RunHooks hooks;
            hooks.isLast = [](const fm::BoxSeen&) { return true; };
            fm::runUpgrade(form, program, watch, hooks);
            closesAsked = sibling->closesAsked();
            stillThere = ::IsWindow(sibling->window()) != FALSE;
        }
        endProgram(form, program);
        sibling.reset();
        settle(simulator);
    }
    describeBoxes();
    judgeWindow(true);
    judgeEnd(watch.returnedToLoop());
    figures.temporaryFilesLeft = watch.temporaryFileAfter ? 1 : 0;
    figures.erasesWithoutVerifiedImage = facts.erasePackets;
    const fm::BoxSeen* box = watch.boxes.empty() ? nullptr : &watch.boxes.front();
    requirePlainBox(box, ud::IconKind::error, "still-open");
    require(watch.boxes.size() == 1, "not exactly one box");
    if (box) {
        require(box->text.find(std::wstring(L"\"") + SiblingTitle + L"\"") != std::wstring::npos &&
                    box->text.find(L"Close it and try again") != std::wstring::npos,
                "the box does not name the window and ask to close it");
    }
    require(facts.upgradePackets == 0 && figures.flash == "untouched", "something was sent");
    require(watch.window.buttonEnabled, "Upgrade left disabled");
    require(watch.window.label5.empty(), "Label5 changed");
    finish(closesAsked > 0 && stillThere,
           "WM_CLOSE taken " + std::to_string(closesAsked) + "x, window still there");
}

void BoundedWaits::foreignTemporaryFile() {
    const Bytes foreign(8192, 0x5A);
    auto holdsForeign = [&] {
        const DWORD attributes = ::GetFileAttributesW(fm::TemporaryFile);
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) &&
               e2e::readFileBytes(fm::TemporaryFile) == foreign;
    };
    bool prepared = false;
    {
        qdx::win::unique_hfile file(::CreateFileW(fm::TemporaryFile, GENERIC_WRITE, 0, nullptr,
                                                  CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
        DWORD written = 0;
        prepared = file &&
                   ::WriteFile(file.get(), foreign.data(), static_cast<DWORD>(foreign.size()),
                               &written, nullptr) &&
                   written == foreign.size();
    }
    prepared = prepared && holdsForeign();
    require(prepared, "could not put the hidden file in place");
    bool intactAfter = false;
    {
        e2e::Simulator simulator(options);
        e2e::Program program;
        HWND form = fm::waitForConnectedWindow(program);
        require(form != nullptr, "no connected window");
        if (form && prepared) {
            fm::RunHooks hooks;
            hooks.isLast = [](const fm::BoxSeen& box) { return box.kind == BoxKind::notPrepared; };
            fm::runUpgrade(form, program, watch, hooks);
        }
        endProgram(form, program);
        intactAfter = holdsForeign();
        settle(simulator);
    }
    describeBoxes();
    judgeWindow(true);
    judgeEnd(watch.returnedToLoop());
    // The file is the row's own; only an altered or vanished one counts.
    figures.temporaryFilesLeft = 0;
    figures.erasesWithoutVerifiedImage = facts.erasePackets;
    requirePlainBox(watch.first(BoxKind::notPrepared), ud::IconKind::error, "not-prepared");
    require(intactAfter, "the hidden file was changed or deleted");
    require(facts.upgradePackets == 0 && figures.flash == "untouched", "something was sent");
    require(watch.window.buttonEnabled, "Upgrade left disabled");
    figures.traffic += intactAfter ? ", file untouched" : ", FILE TOUCHED";
    // The extraction really refused the file: its error box names the resource.
    const bool refused = !watch.boxes.empty() && watch.boxes.front().kind == BoxKind::other &&
                         watch.boxes.front().text.find(L"U/QDX") != std::wstring::npos;
    finish(prepared && refused, "extraction refused the hidden file");
}

TEST_P(BoundedWaits, EndsWithTheTrueStateAndNothingUnsafe) {
    switch (GetParam().act) {
    case Act::SilentAtStartUp:
        silentAtStartUp();
        break;
    case Act::SilentAtDeviceChange:
        silentAtDeviceChange();
        break;
    case Act::SilentDuringRun:
        silentDuringRun(false);
        break;
    case Act::SilentAtFinalQuery:
        silentDuringRun(true);
        break;
    case Act::UnplugAtSuccessBox:
        unplugAtSuccessBox();
        break;
    case Act::SecondClickAtConfirmation:
        secondClick(true);
        break;
    case Act::SecondClickAtUnattendedConfirmation:
        secondClick(true, true);
        break;
    case Act::SecondClickDuringRun:
        secondClick(false);
        break;
    case Act::SiblingIgnoresClose:
        siblingIgnoresClose();
        break;
    case Act::ForeignTemporaryFile:
        foreignTemporaryFile();
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, BoundedWaits, ::testing::ValuesIn(Rows), testName);

} // namespace

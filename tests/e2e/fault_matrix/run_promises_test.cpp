// What the program told Windows holds for the whole run, and the writing never waits
// on the user's hand: a log-off agreed before the writing, a removal granted, a close
// asked or a quit stop the run before its first packet; input during programming
// starts no modal loop inside the run; an installer's ENDSESSION_CLOSEAPP ends the
// idle program; a sibling that sends this window a message on its way out is let go.
#include <windows.h>

#include <dbt.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "flash_states.h"
#include "form1_ids.h"
#include "removal_records.h"
#include "run_fixture.h"
#include "session_messages.h"
#include "support_logs.h"
#include "sibling_window.h"
#include "uidrive.h"

namespace qdx::e2e::fault_matrix {
namespace {

namespace ud = qdx::uidrive;
using namespace std::chrono_literals;
using qdx::form1::BitBtn3Id;
using qdx::form1::Image1Id;
using qdx::form1::Label14Id;
using qdx::form1::Label5Id;

// The whole image file the build embedded, as a copy the program may use.
Bytes rightImage() {
    if (auto file = e2e::readFileBytes(ud::winePathFromUnix(QDX_FIRMWARE_FILE))) {
        return *file;
    }
    return programmedImage();
}

class RunPromisesTest : public e2e::RunTest {
  protected:
    void SetUp() override { clearLeftovers(); }

    void start(const wchar_t* name, int replyDelayMs = 0) {
        e2e::SimulatorOptions options;
        options.name = name;
        options.replyDelayMs = replyDelayMs;
        startProgram(options);
    }

    int sessionPackets() const { return e2e::sessionPacketsSent(*sim); }

    // Once the program has taken everything the test did so far: the window answers
    // (during the writing, from its page pump), and whether a box is then open.
    bool boxAfterwards() {
        EXPECT_TRUE(e2e::answersNull(window, 10000)) << "the window does not answer";
        return boxOnceIdle();
    }

    // Clicks Upgrade and presses OK in the confirmation, calling `atBox` while it waits.
    void confirmWith(const std::function<void()>& atBox) {
        ASSERT_TRUE(ud::clickButton(window, BitBtn3Id));
        const HWND box = waitForBox(20s);
        ASSERT_NE(box, nullptr) << "no confirmation box";
        ASSERT_EQ(readBox(box).text, e2e::kConfirmText);
        if (atBox) {
            atBox();
        }
        press(box, IDOK);
    }

    // Waits for the extraction's own error box and calls `atBox` while it waits, then OK.
    void atResourceBox(const std::function<void()>& atBox) {
        const HWND box = waitForBox(20s);
        ASSERT_NE(box, nullptr) << "no resource box";
        ASSERT_EQ(readBox(box).caption, e2e::kResourceErrorCaption);
        atBox();
        press(box, IDOK);
    }
};

// --- a log-off agreed before the writing ---------------------------------------------

enum class AgreedAt { confirmation, siblingsClosing, resourceBox };

// The support log's line when a run stops for an agreed log-off.
constexpr char StoppedForTheLogOff[] = "run stopped before the writing: the session end was agreed";

struct LogOffRow {
    const char* testName;
    AgreedAt at;
    bool sessionEnds; // WM_ENDSESSION(TRUE); otherwise FALSE
};

void PrintTo(const LogOffRow& row, std::ostream* os) {
    *os << row.testName;
}

class LogOffAgreedBeforeTheWriting : public RunPromisesTest,
                                     public ::testing::WithParamInterface<LogOffRow> {};

TEST_P(LogOffAgreedBeforeTheWriting, NoPacketEverFollows) {
    const LogOffRow& r = GetParam();
    const Bytes image = rightImage();
    if (r.at == AgreedAt::resourceBox) {
        // A read-only copy of the right image: the extraction says it cannot write
        // it, and the run may then use it.
        ASSERT_TRUE(e2e::plantTemporaryImage(image, FILE_ATTRIBUTE_READONLY));
    }
    ASSERT_NO_FATAL_FAILURE(start(L"rp-logoff"));
    const DWORD pid = program->pid();
    std::optional<QueryAnswers> answers;
    const std::function<void()> ask = [&] { answers = askToEndSession(pid); };
    std::optional<e2e::SiblingWindow> sibling;
    if (r.at == AgreedAt::siblingsClosing) {
        sibling.emplace(e2e::kSiblingTitles[4], e2e::SiblingAnswer::closes, ask);
    }
    ASSERT_NO_FATAL_FAILURE(
        confirmWith(r.at == AgreedAt::confirmation ? ask : std::function<void()>()));
    if (r.at == AgreedAt::resourceBox) {
        ASSERT_NO_FATAL_FAILURE(atResourceBox(ask));
    }
    if (sibling) {
        // The program answers messages while it waits for the sibling: it has come
        // back from that wait only once the sibling has gone.
        ASSERT_TRUE(ud::waitUntil([&] { return sibling->window() == nullptr; }, 20s))
            << "the sibling was never closed";
    }
    // Only once the run has come back from its wait and stopped may Windows take the
    // log-off back: taken back during the wait, the run rightly goes on.
    ASSERT_TRUE(ud::waitUntil(
        [&] { return e2e::supportLogOf(pid).find(StoppedForTheLogOff) != std::string::npos; }, 20s))
        << "the run never said it stopped for the log-off";
    const bool boxShown = boxAfterwards();
    const int packetsBefore = sessionPackets();

    if (r.sessionEnds) {
        endSession(pid);
    } else {
        sessionGoesOn(pid);
    }
    const std::optional<DWORD> exitCode = program->wait(r.sessionEnds ? 3s : 0ms);

    // Positive control: asked where the row says, and every window agreed.
    ASSERT_TRUE(answers.has_value()) << "the log-off was never asked";
    EXPECT_GE(answers->windows, 2);
    EXPECT_EQ(answers->refused, 0);
    EXPECT_EQ(packetsBefore, 0) << "the writing began after the log-off was agreed";
    EXPECT_FALSE(boxShown) << "a box was shown after the log-off was agreed";
    if (r.at == AgreedAt::resourceBox) {
        // The test's own copy: neither written nor deleted by the run.
        EXPECT_EQ(e2e::readFileBytes(e2e::kTemporaryImage), std::optional(image));
    } else {
        EXPECT_FALSE(e2e::fileExists(e2e::kTemporaryImage)) << "C:\\upgrade.tmp left behind";
    }
    if (r.sessionEnds) {
        EXPECT_EQ(sessionPackets(), 0);
        return;
    }
    // The session goes on: the window is as usable as before the run.
    ASSERT_FALSE(exitCode.has_value()) << "the program ended";
    EXPECT_TRUE(ud::waitUntil([&] { return enabled(BitBtn3Id); }, 10s)) << "Upgrade stays off";
    EXPECT_TRUE(visible(Image1Id));
    EXPECT_FALSE(text(Label14Id).empty());
    EXPECT_EQ(text(Label5Id), L"") << "a phase of the writing is shown";
    ASSERT_NO_FATAL_FAILURE(confirm(IDCANCEL));
    EXPECT_EQ(sessionPackets(), 0);
    finish();
}

INSTANTIATE_TEST_SUITE_P(
    RunPromises, LogOffAgreedBeforeTheWriting,
    ::testing::Values(LogOffRow{"AtTheConfirmationThenEnds", AgreedAt::confirmation, true},
                      LogOffRow{"WhileTheSiblingsCloseThenEnds", AgreedAt::siblingsClosing, true},
                      LogOffRow{"AtTheResourceBoxThenEnds", AgreedAt::resourceBox, true},
                      LogOffRow{"AtTheConfirmationThenGoesOn", AgreedAt::confirmation, false},
                      LogOffRow{"WhileTheSiblingsCloseThenGoesOn", AgreedAt::siblingsClosing,
                                false},
                      LogOffRow{"AtTheResourceBoxThenGoesOn", AgreedAt::resourceBox, false}),
    [](const auto& info) { return std::string(info.param.testName); });

// --- the user's hand during the writing ---------------------------------------------

// Absolute mouse input at a screen point, as the mouse itself gives it.
void mouseAt(POINT point, DWORD buttons) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = ::MulDiv(point.x, 65535, ::GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = ::MulDiv(point.y, 65535, ::GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | buttons;
    ::SendInput(1, &input, sizeof(input));
}

void escapeKey() {
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_ESCAPE;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, keys, sizeof(INPUT));
}

POINT captionPoint(HWND form) {
    RECT r{};
    ::GetWindowRect(form, &r);
    return {(r.left + r.right) / 2,
            r.top + ::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CYCAPTION) / 2};
}

// Whether the window's thread is in a move, a size or a menu loop.
bool inModalLoop(HWND form) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    const DWORD thread = ::GetWindowThreadProcessId(form, nullptr);
    constexpr DWORD Modal =
        GUI_INMOVESIZE | GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE;
    return ::GetGUIThreadInfo(thread, &info) && (info.flags & Modal) != 0;
}

enum class Gesture { captionHeld, systemMenu };

struct GestureRow {
    const char* testName;
    Gesture gesture;
};

void PrintTo(const GestureRow& row, std::ostream* os) {
    *os << row.testName;
}

// A click where the window has no control, as a user brings it to the front first.
void clickEmptyPart(HWND form) {
    RECT client{};
    ::GetClientRect(form, &client);
    POINT spot{client.right - 10, client.bottom / 2 + 10};
    ::ClientToScreen(form, &spot);
    mouseAt(spot, 0);
    mouseAt(spot, MOUSEEVENTF_LEFTDOWN);
    mouseAt(spot, MOUSEEVENTF_LEFTUP);
}

// The window is brought to the front and the gesture starts; the caption stays held
// until `release`.
void begin(Gesture gesture, HWND form, POINT at) {
    clickEmptyPart(form);
    mouseAt(at, 0);
    if (gesture == Gesture::captionHeld) {
        mouseAt(at, MOUSEEVENTF_LEFTDOWN);
    } else {
        mouseAt(at, MOUSEEVENTF_RIGHTDOWN);
        mouseAt(at, MOUSEEVENTF_RIGHTUP);
    }
}

void release(Gesture gesture, POINT at) {
    if (gesture == Gesture::captionHeld) {
        mouseAt(at, MOUSEEVENTF_LEFTUP);
    } else {
        escapeKey();
    }
}

class InputDuringProgramming : public RunPromisesTest,
                               public ::testing::WithParamInterface<GestureRow> {};

TEST_P(InputDuringProgramming, StartsNoLoopAndTheRunEndsAsUsual) {
    const GestureRow& r = GetParam();
    // Slow enough replies that programming lasts a while after the gesture.
    ASSERT_NO_FATAL_FAILURE(start(L"rp-input", 20));
    const POINT at = captionPoint(window);
    DWORD_PTR hit = 0;
    ASSERT_TRUE(::SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y),
                                      SMTO_ABORTIFHUNG, 5000, &hit));
    ASSERT_EQ(hit, static_cast<DWORD_PTR>(HTCAPTION)) << "not the caption";

    bool given = false;
    bool loopSeen = false;
    e2e::RunHooks hooks;
    hooks.tick = [&] {
        if (!given && e2e::controlTextNow(window, Label5Id) == e2e::kProgramPhase) {
            given = true;
            begin(r.gesture, window, at);
        }
        loopSeen = loopSeen || (given && inModalLoop(window));
    };
    e2e::RunOutcome run;
    e2e::runUpgrade(window, *program, run, hooks, 40s);
    release(r.gesture, at);

    ASSERT_TRUE(given) << "programming was never seen";
    EXPECT_FALSE(loopSeen) << "the gesture started a modal loop inside the run";
    EXPECT_TRUE(run.returnedToLoop()) << "the run stalled: " << e2e::describeBoxes(run);
    EXPECT_EQ(run.count(e2e::BoxKind::success), 1) << e2e::describeBoxes(run);
    EXPECT_EQ(run.boxes.size(), 1u);
    EXPECT_TRUE(ud::waitUntil([&] { return enabled(BitBtn3Id); }, 10s));
    EXPECT_FALSE(inModalLoop(window)) << "input queued during the run reached the window";

    // Positive control: the same gesture, on the idle window, does start its loop.
    begin(r.gesture, window, at);
    const bool loopWhenIdle = ud::waitUntil([&] { return inModalLoop(window); }, 5s);
    release(r.gesture, at);
    GUITHREADINFO gui{};
    gui.cbSize = sizeof(gui);
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &gui);
    POINT cursor{};
    ::GetCursorPos(&cursor);
    EXPECT_TRUE(loopWhenIdle) << "the gesture never reached the window: flags " << gui.flags
                              << " capture " << gui.hwndCapture << " active " << gui.hwndActive
                              << " cursor " << cursor.x << "," << cursor.y << " caption " << at.x
                              << "," << at.y;
    ud::waitUntil([&] { return !inModalLoop(window); }, 5s);
}

INSTANTIATE_TEST_SUITE_P(RunPromises, InputDuringProgramming,
                         ::testing::Values(GestureRow{"CaptionHeld", Gesture::captionHeld},
                                           GestureRow{"SystemMenu", Gesture::systemMenu}),
                         [](const auto& info) { return std::string(info.param.testName); });

// --- a removal granted, a close, a quit, an installer, a sibling's broadcast ---------

// "Safely Remove Hardware" while the extraction's box waits: granted, and the run
// stops with the "no adaptor" box instead of writing to a closed handle.
TEST_F(RunPromisesTest, RemovalGrantedAtTheResourceBoxStopsTheRunWithTheNoAdaptorBox) {
    ASSERT_TRUE(e2e::plantTemporaryImage(rightImage(), FILE_ATTRIBUTE_READONLY));
    ASSERT_NO_FATAL_FAILURE(start(L"rp-removal"));
    const HANDLE adaptor = e2e::findAdaptorHandle(program->process().handle(), sim->pid());
    ASSERT_NE(adaptor, nullptr) << "the program's adaptor handle was not found";
    std::optional<DWORD_PTR> answer;
    ASSERT_NO_FATAL_FAILURE(confirmWith(nullptr));
    ASSERT_NO_FATAL_FAILURE(atResourceBox([&] {
        const DEV_BROADCAST_HANDLE query = e2e::removalRecordOf(adaptor);
        DWORD_PTR result = 0;
        if (::SendMessageTimeoutW(window, WM_DEVICECHANGE, DBT_DEVICEQUERYREMOVE,
                                  reinterpret_cast<LPARAM>(&query), SMTO_NORMAL, 10000, &result)) {
            answer = result;
        }
    }));
    const HWND box = waitForBox(20s);
    ASSERT_NE(box, nullptr) << "no box after the resource box";
    const auto info = readBox(box);
    expectPlainErrorBox(info);
    EXPECT_EQ(info.text.rfind(e2e::kNoAdaptorPrefix, 0), 0u) << ud::toUtf8(info.text);
    press(box, IDOK);

    ASSERT_TRUE(answer.has_value()) << "the query was not answered";
    EXPECT_EQ(*answer, static_cast<DWORD_PTR>(TRUE)) << "the removal was refused";
    EXPECT_TRUE(sim->hasSeen("closed 1") || sawEvent("closed 1", 5s)) << "the handle stayed open";
    EXPECT_EQ(sessionPackets(), 0);
    EXPECT_FALSE(boxAfterwards());
    EXPECT_FALSE(enabled(BitBtn3Id)) << "Upgrade on for an adaptor Windows is taking";
    finish();
}

TEST_F(RunPromisesTest, CloseWhileTheSiblingsCloseWritesNothingAndTheWindowCloses) {
    ASSERT_NO_FATAL_FAILURE(start(L"rp-close-siblings"));
    const HWND form = window;
    e2e::SiblingWindow sibling(e2e::kSiblingTitles[4], e2e::SiblingAnswer::closes,
                               [form] { ::PostMessageW(form, WM_CLOSE, 0, 0); });
    ASSERT_NO_FATAL_FAILURE(confirmWith(nullptr));
    const std::optional<DWORD> exitCode = program->wait(20s);

    EXPECT_EQ(sibling.closesAsked(), 1) << "the sibling was never asked to close";
    EXPECT_EQ(exitCode, std::optional<DWORD>(0)) << "the window did not close";
    EXPECT_EQ(sessionPackets(), 0);
    EXPECT_FALSE(e2e::fileExists(e2e::kTemporaryImage));
}

TEST_F(RunPromisesTest, QuitAtTheConfirmationWritesNothingAndEndsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(start(L"rp-quit"));
    const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
    ASSERT_TRUE(ud::clickButton(window, BitBtn3Id));
    const HWND box = waitForBox(20s);
    ASSERT_NE(box, nullptr) << "no confirmation box";
    ASSERT_EQ(readBox(box).text, e2e::kConfirmText);
    ASSERT_TRUE(::PostThreadMessageW(thread, WM_QUIT, 0, 0));
    if (!ud::waitUntil([&] { return !::IsWindow(box); }, 10s)) {
        GTEST_SKIP() << "this system's message box does not end at a WM_QUIT";
    }
    const std::optional<DWORD> exitCode = program->wait(20s);

    EXPECT_EQ(sessionPackets(), 0) << "the quit was taken for consent";
    EXPECT_EQ(exitCode, std::optional<DWORD>(0)) << "the program did not end as asked";
    EXPECT_FALSE(e2e::fileExists(e2e::kTemporaryImage));
}

TEST_F(RunPromisesTest, CloseAppAtTheEndOfTheSessionEndsTheIdleProgram) {
    ASSERT_NO_FATAL_FAILURE(start(L"rp-closeapp"));
    const DWORD pid = program->pid();
    int agreed = 0;
    for (const auto& w : ud::topLevelWindows(pid)) {
        DWORD_PTR result = 0;
        if (::SendMessageTimeoutW(w.hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP,
                                  SMTO_ABORTIFHUNG, 10000, &result) &&
            result != FALSE) {
            ++agreed;
        }
    }
    for (const auto& w : ud::topLevelWindows(pid)) {
        DWORD_PTR ignored = 0;
        ::SendMessageTimeoutW(w.hwnd, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_ABORTIFHUNG,
                              10000, &ignored);
    }
    EXPECT_GE(agreed, 2) << "not every window agreed";
    EXPECT_EQ(program->wait(15s), std::optional<DWORD>(0)) << "the program stayed";
}

TEST_F(RunPromisesTest, SiblingThatBroadcastsOnItsWayOutIsLetGoAndTheRunGoesOn) {
    ASSERT_NO_FATAL_FAILURE(start(L"rp-broadcast"));
    std::optional<e2e::SiblingWindow> sibling;
    sibling.emplace(e2e::kSiblingTitles[4], e2e::SiblingAnswer::broadcastsThenCloses);
    const HWND siblingWindow = sibling->window();
    ASSERT_NE(siblingWindow, nullptr);
    e2e::RunOutcome run;
    e2e::runUpgrade(window, *program, run);
    const int closesAsked = sibling->closesAsked();
    const bool gone = !::IsWindow(siblingWindow);
    sibling.reset();

    EXPECT_EQ(closesAsked, 1);
    EXPECT_TRUE(gone) << "the sibling is still open";
    EXPECT_EQ(run.count(e2e::BoxKind::success), 1) << e2e::describeBoxes(run);
    EXPECT_EQ(run.boxes.size(), 1u) << e2e::describeBoxes(run);
    finish();
}

} // namespace
} // namespace qdx::e2e::fault_matrix

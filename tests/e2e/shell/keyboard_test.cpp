// The window by keyboard, with real key events: Upgrade has the focus when the
// window opens with the adaptor present, Space or Enter on it does what a click
// does, Tab and Shift+Tab reach it once a plug has enabled it, and the focus comes
// back to the window when a box closes, to Upgrade itself once a run has ended.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "upgrade_steps.h"
#include "form1_ids.h"
#include "key_input.h"
#include "shell_fixture.h"
#include "sibling_window.h"
#include "uidrive.h"
#include "window_probe.h"
#include "wire_bytes.h"

namespace qdx::e2e::shell {
namespace {

using namespace std::chrono_literals;

// Nothing but version queries and their replies went to the adaptor.
testing::AssertionResult OnlyVersionQueries(const std::vector<TrafficLine>& lines) {
    static const std::vector<std::uint8_t> query = qdx::test::versionQueryPacket();
    if (lines.empty()) {
        return testing::AssertionFailure() << "no traffic at all";
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool ok = i % 2 == 0 ? lines[i].direction == '>' && lines[i].bytes == query
                                   : lines[i].direction == '<' && lines[i].bytes.size() == 8;
        if (!ok) {
            return testing::AssertionFailure()
                   << "traffic line " << i << " is neither a version query nor its reply";
        }
    }
    return testing::AssertionSuccess();
}

bool waitForFocus(HWND window, HWND control) {
    return uidrive::waitUntil([&] { return focusOf(window) == control; }, 5s);
}

bool inMenu(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    constexpr DWORD Menu = GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE;
    return ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info) &&
           (info.flags & Menu) != 0;
}

// A disabled Upgrade shows nothing for a key, and Wine may hand keys over a while
// after they were pressed. Keys are read in order: once the system menu that
// Alt+Space opens after them is up, they have been read. Escape closes it again.
void waitUntilKeysRead(HWND window) {
    ASSERT_TRUE(pressChord(VK_MENU, VK_SPACE));
    ASSERT_TRUE(uidrive::waitUntil([&] { return inMenu(window); }, 10s))
        << "Alt+Space opened no system menu";
    for (int i = 0; i < 3 && inMenu(window); ++i) {
        ASSERT_TRUE(pressKey(VK_ESCAPE));
        uidrive::waitUntil([&] { return !inMenu(window); }, 2s);
    }
    ASSERT_FALSE(inMenu(window)) << "the system menu stays open";
}

// The run fixture with the keys' steps through the program's boxes.
class KeyboardTest : public ShellTest {
  protected:
    // The confirmation opens by the key and Escape closes it again, nothing done.
    void confirmationByKeyThenEscape(WORD key) const {
        const HWND upgrade = ::GetDlgItem(window, form1::BitBtn3Id);
        ASSERT_TRUE(bringToFront(window));
        ASSERT_TRUE(waitForFocus(window, upgrade)) << "Upgrade has no focus";
        ASSERT_TRUE(pressKey(key));
        const HWND box = waitForBox(10s);
        ASSERT_NE(box, nullptr) << "the key did not press Upgrade";
        expectConfirmation(box);

        ASSERT_TRUE(bringToFront(box));
        ASSERT_TRUE(pressKey(VK_ESCAPE));
        ASSERT_TRUE(uidrive::waitUntil([box] { return !::IsWindow(box); }, 10s))
            << "Escape did not close the box";
        EXPECT_TRUE(waitForFocus(window, upgrade)) << "the focus did not come back to Upgrade";
        EXPECT_EQ(text(form1::Label5Id), L"");
        EXPECT_TRUE(::IsWindowEnabled(upgrade));
    }

    void expectConfirmation(HWND box) const {
        const auto info = readBox(box);
        EXPECT_EQ(info.text, e2e::kConfirmText);
        expectPlainBox(info, uidrive::IconKind::none, {IDOK, IDCANCEL});
    }

    // Space on the focused Upgrade, then Enter on the confirmation's OK: the run starts.
    void startRunByKeys() const {
        ASSERT_TRUE(bringToFront(window));
        ASSERT_TRUE(waitForFocus(window, ::GetDlgItem(window, form1::BitBtn3Id)));
        ASSERT_TRUE(pressKey(VK_SPACE));
        const HWND confirm = waitForBox(10s);
        ASSERT_NE(confirm, nullptr);
        ASSERT_TRUE(bringToFront(confirm));
        ASSERT_TRUE(pressKey(VK_RETURN));
        ASSERT_TRUE(uidrive::waitUntil([confirm] { return !::IsWindow(confirm); }, 10s));
    }

    // Waits for the run's result box and closes it with Enter; `info` is what it showed.
    void closeResultByEnter(uidrive::MessageBoxInfo& info) const {
        const HWND result = waitForBox(90s);
        ASSERT_NE(result, nullptr);
        info = readBox(result);
        ASSERT_TRUE(bringToFront(result));
        ASSERT_TRUE(pressKey(VK_RETURN));
        ASSERT_TRUE(uidrive::waitUntil([result] { return !::IsWindow(result); }, 10s));
    }
};

template <class Case>
class KeyboardTestWithParam : public KeyboardTest, public ::testing::WithParamInterface<Case> {};

struct KeyCase {
    const char* name;
    WORD key;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

class KeyOnUpgradeTest : public KeyboardTestWithParam<KeyCase> {};

TEST_P(KeyOnUpgradeTest, OpensTheConfirmationAndEscapeCancelsIt) {
    const KeyCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startShown(namedSimulator(L"key-" + uidrive::fromUtf8(c.name))));
    ASSERT_TRUE(waitForPresent(window, L"V300R"));
    const HWND upgrade = ::GetDlgItem(window, form1::BitBtn3Id);

    // The focus is on Upgrade from the start, and the button shows it.
    ASSERT_TRUE(waitForFocus(window, upgrade)) << "focus on " << focusOf(window);
    EXPECT_NE(::SendMessageW(upgrade, BM_GETSTATE, 0, 0) & BST_FOCUS, 0);
    DWORD_PTR cues = 0;
    ASSERT_TRUE(
        ::SendMessageTimeoutW(upgrade, WM_QUERYUISTATE, 0, 0, SMTO_ABORTIFHUNG, 2000, &cues));
    EXPECT_EQ(cues & UISF_HIDEFOCUS, 0u) << "the focus rectangle is hidden";
    if (c.key == VK_SPACE) {
        EXPECT_NO_THROW(screenshot("keyboard-focus"));
    }

    ASSERT_NO_FATAL_FAILURE(confirmationByKeyThenEscape(c.key));
    // Once more: the box closed, the keys still work.
    ASSERT_NO_FATAL_FAILURE(confirmationByKeyThenEscape(c.key));
    ASSERT_NO_FATAL_FAILURE(finish());

    const auto lines = traffic();
    EXPECT_EQ(lines.size(), 2u) << "something went out after the start-up query";
    EXPECT_TRUE(OnlyVersionQueries(lines));
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyOnUpgradeTest,
                         ::testing::Values(KeyCase{"Space", VK_SPACE}, KeyCase{"Enter", VK_RETURN}),
                         [](const auto& info) { return std::string(info.param.name); });

using KeysDuringTheRun = KeyboardTest;

TEST_F(KeysDuringTheRun, PressNothingAndTheFocusComesBackAfterTheResult) {
    SimulatorOptions options = namedSimulator(L"key-run");
    options.replyDelayMs = 5; // long enough to press keys while it runs
    ASSERT_NO_FATAL_FAILURE(startShown(options));
    ASSERT_TRUE(waitForPresent(window, L"V300R"));
    const HWND upgrade = ::GetDlgItem(window, form1::BitBtn3Id);
    ASSERT_NO_FATAL_FAILURE(startRunByKeys());
    ASSERT_TRUE(waitForText(form1::Label5Id, e2e::kTestingPhase, 20s));

    // While it runs, Upgrade is disabled and no key starts a second run.
    ASSERT_TRUE(bringToFront(window));
    for (WORD key : {VK_SPACE, VK_RETURN, VK_TAB, VK_SPACE}) {
        ASSERT_TRUE(pressKey(key));
    }
    // The keys went in while the run was going: its last packet was not yet out.
    const std::size_t wholeRun =
        2 + qdx::test::upgradeSteps(std::vector<std::uint8_t>(qdx::test::kImageSize)).size();
    ASSERT_LT(traffic().size(), wholeRun) << "the run was over before the keys";
    uidrive::MessageBoxInfo result;
    ASSERT_NO_FATAL_FAILURE(closeResultByEnter(result));
    EXPECT_EQ(result.text, e2e::kSuccessText);
    expectPlainBox(result, uidrive::IconKind::information, {IDOK});
    EXPECT_FALSE(boxOnceIdle()) << "a second run started";

    // The focus is back in the window, and Tab brings it to the enabled Upgrade.
    EXPECT_TRUE(uidrive::waitUntil(
        [&] {
            const HWND focus = focusOf(window);
            return focus == window || focus == upgrade;
        },
        5s))
        << "focus on " << focusOf(window);
    ASSERT_TRUE(uidrive::waitUntil([&] { return ::IsWindowEnabled(upgrade) != FALSE; }, 10s));
    ASSERT_TRUE(bringToFront(window));
    ASSERT_TRUE(pressKey(VK_TAB));
    EXPECT_TRUE(waitForFocus(window, upgrade));
    ASSERT_NO_FATAL_FAILURE(finish());

    std::size_t pages = 0;
    for (const TrafficLine& line : traffic()) {
        pages += line.direction == '>' && line.bytes.size() == 512;
    }
    EXPECT_EQ(pages, 12u * 13u) << "not exactly one run's pages";
}

struct RunEndCase {
    const char* name;
    std::vector<std::string> faults;
    std::wstring resultBox; // how its text begins
    uidrive::IconKind resultIcon;
};

void PrintTo(const RunEndCase& c, std::ostream* out) {
    *out << c.name;
}

class KeysAfterTheRunTest : public KeyboardTestWithParam<RunEndCase> {};

// Space, Enter on OK, Enter on the result box: Upgrade has the focus again at once,
// so the next Space opens the confirmation as it did when the window opened.
TEST_P(KeysAfterTheRunTest, SpaceOpensTheConfirmationAgain) {
    const RunEndCase& c = GetParam();
    SimulatorOptions options = namedSimulator(L"keys-after-" + uidrive::fromUtf8(c.name));
    options.faults = c.faults;
    ASSERT_NO_FATAL_FAILURE(startShown(options));
    ASSERT_TRUE(waitForPresent(window, L"V300R"));
    const HWND upgrade = ::GetDlgItem(window, form1::BitBtn3Id);
    ASSERT_NO_FATAL_FAILURE(startRunByKeys());
    uidrive::MessageBoxInfo result;
    ASSERT_NO_FATAL_FAILURE(closeResultByEnter(result));
    ASSERT_EQ(result.text.rfind(c.resultBox, 0), 0u) << uidrive::toUtf8(result.text);
    expectPlainBox(result, c.resultIcon, {IDOK});
    // The run has returned to the message loop with Upgrade enabled.
    ASSERT_FALSE(boxOnceIdle());
    ASSERT_TRUE(::IsWindowEnabled(upgrade));
    // Activating the window again would hide the fault: it must be in front by itself.
    ASSERT_TRUE(uidrive::waitUntil([this] { return ::GetForegroundWindow() == window; }, 5s));
    EXPECT_EQ(focusOf(window), upgrade) << "focus on " << focusOf(window);

    ASSERT_TRUE(pressKey(VK_SPACE));
    const HWND again = waitForBox(10s);
    ASSERT_NE(again, nullptr) << "Space after the run did not press Upgrade";
    expectConfirmation(again);
    ASSERT_NO_FATAL_FAILURE(press(again, IDCANCEL));
    ASSERT_NO_FATAL_FAILURE(finish());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, KeysAfterTheRunTest,
    ::testing::Values(RunEndCase{"Success", {}, kSuccessText, uidrive::IconKind::information},
                      // The first session's begin is answered short.
                      RunEndCase{"Failure",
                                 {"short@AA55:1"},
                                 std::wstring(kFailurePrefix) + failedPlace(kTestingPhaseName, 1),
                                 uidrive::IconKind::error}),
    [](const auto& info) { return std::string(info.param.name); });

struct TabCase {
    const char* name;
    bool shift;
};

void PrintTo(const TabCase& c, std::ostream* out) {
    *out << c.name;
}

class TabToUpgradeTest : public KeyboardTestWithParam<TabCase> {};

TEST_P(TabToUpgradeTest, ReachesUpgradeOnceAPlugHasEnabledIt) {
    const TabCase& c = GetParam();
    SimulatorOptions options;
    options.unplugged = true;
    options.name = L"tab-" + uidrive::fromUtf8(c.name);
    ASSERT_NO_FATAL_FAILURE(startShown(options));
    ASSERT_TRUE(waitForAbsent(window));
    const HWND upgrade = ::GetDlgItem(window, form1::BitBtn3Id);

    // The disabled button is skipped: the keys stay with the window itself.
    ASSERT_TRUE(bringToFront(window));
    ASSERT_TRUE(waitForFocus(window, window)) << "focus on " << focusOf(window);
    ASSERT_TRUE(pressKey(VK_TAB, c.shift));
    // Neither key presses anything: there is no default button besides the focused one.
    ASSERT_TRUE(pressKey(VK_SPACE));
    ASSERT_TRUE(pressKey(VK_RETURN));
    ASSERT_NO_FATAL_FAILURE(waitUntilKeysRead(window));
    EXPECT_FALSE(boxOnceIdle()) << "a disabled Upgrade was pressed";
    EXPECT_EQ(focusOf(window), window);

    sim->plug();
    ASSERT_TRUE(waitForPresent(window, L"V300R")) << *readConnectionView(window);
    ASSERT_TRUE(bringToFront(window));
    ASSERT_TRUE(pressKey(VK_TAB, c.shift));
    ASSERT_TRUE(waitForFocus(window, upgrade))
        << "Tab did not reach Upgrade; focus on " << focusOf(window) << ", window " << window
        << ", foreground " << ::GetForegroundWindow();
    ASSERT_NO_FATAL_FAILURE(confirmationByKeyThenEscape(VK_SPACE));
    ASSERT_NO_FATAL_FAILURE(finish());
    // The plug's device changes read the version; the cancelled box sent nothing.
    EXPECT_TRUE(OnlyVersionQueries(traffic()));
}

INSTANTIATE_TEST_SUITE_P(Keys, TabToUpgradeTest,
                         ::testing::Values(TabCase{"Tab", false}, TabCase{"ShiftTab", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// What bringToFront falls back on: the window comes to the front, its focus back on
// Upgrade, when the user clicks its caption while another program's window is in front.
TEST_F(KeyboardTest, AClickOnTheCaptionBringsTheWindowToTheFront) {
    ASSERT_NO_FATAL_FAILURE(startProgram({}));
    // Away from the program's window, so that the click cannot land on it.
    const SiblingWindow other(kSiblingTitles[4], SiblingAnswer::staysOpen, {},
                              ::GetSystemMetrics(SM_CXSCREEN) - 220);
    ASSERT_NE(other.window(), nullptr);
    ASSERT_TRUE(bringToFront(other.window()));

    ASSERT_TRUE(clickCaption(window)) << "no caption to click";
    EXPECT_TRUE(uidrive::waitUntil([&] { return ::GetForegroundWindow() == window; }, 5s))
        << "foreground: " << foregroundName();
    EXPECT_TRUE(waitForFocus(window, ::GetDlgItem(window, form1::BitBtn3Id)))
        << "focus on " << focusOf(window);
    ASSERT_NO_FATAL_FAILURE(finish());
}

} // namespace
} // namespace qdx::e2e::shell

// "/s" as the first argument, exactly, with the adaptor present at start: the
// upgrade's confirmation comes up by itself once the window is idle.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "shell_fixture.h"
#include "uidrive.h"
#include "window_probe.h"

namespace qdx::e2e::shell {
namespace {

using namespace std::chrono_literals;

struct ArgumentCase {
    const char* name;
    std::vector<std::wstring> args;
    bool startsUpgrade;
};

class UnattendedStartTest : public ShellTestWithParam<ArgumentCase> {};

TEST_P(UnattendedStartTest, OnlyAnExactFirstSlashSStartsTheUpgrade) {
    const ArgumentCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(
        startShown(namedSimulator(L"unattended-" + uidrive::fromUtf8(c.name)), c.args));

    if (!c.startsUpgrade) {
        // Judged once the window shows the adaptor and has been idle since.
        EXPECT_TRUE(waitForPresent(window, L"V300R"));
        EXPECT_FALSE(boxOnceIdle()) << "a box came up without a click";
        ASSERT_NO_FATAL_FAILURE(finish());
        return;
    }
    const HWND box = waitForBox(20s);
    ASSERT_NE(box, nullptr) << "no confirmation without a click";
    const auto info = readBox(box);
    EXPECT_EQ(info.text, e2e::kConfirmText);
    expectPlainBox(info, uidrive::IconKind::none, {IDOK, IDCANCEL});
    // The window was shown in the present state before the idle moment came.
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_TRUE(waitForPresent(window, L"V300R", 2s));

    ASSERT_NO_FATAL_FAILURE(press(box, IDCANCEL));
    // Disarmed for good: no second box once the loop is idle again.
    EXPECT_FALSE(boxOnceIdle());
    EXPECT_TRUE(waitForPresent(window, L"V300R", 2s));
    ASSERT_NO_FATAL_FAILURE(finish());
}

INSTANTIATE_TEST_SUITE_P(Arguments, UnattendedStartTest,
                         ::testing::Values(ArgumentCase{"SlashS", {L"/s"}, true},
                                           ArgumentCase{"SlashSWithMore", {L"/s", L"extra"}, true},
                                           ArgumentCase{"UpperCase", {L"/S"}, false},
                                           ArgumentCase{"Dash", {L"-s"}, false},
                                           ArgumentCase{"SecondArgument", {L"x", L"/s"}, false},
                                           ArgumentCase{"Longer", {L"/ss"}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

using UnattendedStartWithoutAdaptor = ShellTest;

TEST_F(UnattendedStartWithoutAdaptor, PluggingInLaterGivesThePresentStateButNoUpgrade) {
    SimulatorOptions options;
    options.unplugged = true;
    options.name = L"unattended-late";
    ASSERT_NO_FATAL_FAILURE(startShown(options, {L"/s"}));
    ASSERT_TRUE(waitForAbsent(window));

    sim->plug();
    ASSERT_TRUE(waitForPresent(window, L"V300R")) << *readConnectionView(window);
    EXPECT_FALSE(boxOnceIdle());
    ASSERT_NO_FATAL_FAILURE(finish());
}

} // namespace
} // namespace qdx::e2e::shell

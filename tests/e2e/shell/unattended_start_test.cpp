// "/s" as the first argument, exactly, with the adaptor present at start: the
// upgrade's confirmation comes up by itself once the window is idle.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"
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

class UnattendedStartTest : public ::testing::TestWithParam<ArgumentCase> {
  protected:
    void SetUp() override { cleanupSimulatorRegistry(); }
};

TEST_P(UnattendedStartTest, OnlyAnExactFirstSlashSStartsTheUpgrade) {
    const ArgumentCase& c = GetParam();
    Simulator simulator(namedSimulator(L"unattended-" + uidrive::fromUtf8(c.name)));
    Program program(c.args);
    const HWND window = program.mainWindow();
    ASSERT_NE(window, nullptr);

    if (!c.startsUpgrade) {
        // Judged once the window shows the adaptor and has been idle since.
        EXPECT_TRUE(waitForPresent(window, L"V300R"));
        EXPECT_FALSE(boxOpenOnceIdle(window, program.pid())) << "a box came up without a click";
        EXPECT_EQ(closeAndWait(window, program), std::optional<DWORD>(0));
        return;
    }
    const HWND box = uidrive::waitForMessageBox(20s, std::nullopt, program.pid());
    ASSERT_NE(box, nullptr) << "no confirmation without a click";
    const auto info = uidrive::readMessageBox(box);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->text, e2e::kConfirmText);
    EXPECT_EQ(info->caption, L"");
    EXPECT_EQ(info->buttons, (std::vector<int>{IDOK, IDCANCEL}));
    // The window was shown in the present state before the idle moment came.
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_TRUE(waitForPresent(window, L"V300R", 2s));

    ASSERT_TRUE(uidrive::pressCancel(box));
    ASSERT_TRUE(uidrive::waitUntil([box] { return !::IsWindow(box); }, 10s));
    // Disarmed for good: no second box once the loop is idle again.
    EXPECT_FALSE(boxOpenOnceIdle(window, program.pid()));
    EXPECT_TRUE(waitForPresent(window, L"V300R", 2s));
    EXPECT_EQ(closeAndWait(window, program), std::optional<DWORD>(0));
}

INSTANTIATE_TEST_SUITE_P(Arguments, UnattendedStartTest,
                         ::testing::Values(ArgumentCase{"SlashS", {L"/s"}, true},
                                           ArgumentCase{"SlashSWithMore", {L"/s", L"extra"}, true},
                                           ArgumentCase{"UpperCase", {L"/S"}, false},
                                           ArgumentCase{"Dash", {L"-s"}, false},
                                           ArgumentCase{"SecondArgument", {L"x", L"/s"}, false},
                                           ArgumentCase{"Longer", {L"/ss"}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UnattendedStartWithoutAdaptor, PluggingInLaterGivesThePresentStateButNoUpgrade) {
    cleanupSimulatorRegistry();
    SimulatorOptions options;
    options.unplugged = true;
    options.name = L"unattended-late";
    Simulator simulator(options);
    Program program({L"/s"});
    const HWND window = program.mainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitForAbsent(window));

    simulator.plug();
    ASSERT_TRUE(waitForPresent(window, L"V300R")) << *readConnectionView(window);
    EXPECT_FALSE(boxOpenOnceIdle(window, program.pid()));
    EXPECT_EQ(closeAndWait(window, program), std::optional<DWORD>(0));
}

} // namespace
} // namespace qdx::e2e::shell

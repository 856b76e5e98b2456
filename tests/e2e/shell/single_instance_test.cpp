// One copy per session: a second start shows the lock message and ends, and the
// first copy runs on.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "form1_ids.h"
#include "uidrive.h"
#include "window_probe.h"

namespace qdx::e2e::shell {
namespace {

using namespace std::chrono_literals;

struct SecondStart {
    const char* name;
    std::vector<std::wstring> args;
};

class SingleInstanceTest : public ::testing::TestWithParam<SecondStart> {
  protected:
    void SetUp() override { cleanupSimulatorRegistry(); }
};

bool HasMainWindow(DWORD pid) {
    for (const auto& w : uidrive::topLevelWindows(pid)) {
        if (w.className == kProgramWindowClass) {
            return true;
        }
    }
    return false;
}

TEST_P(SingleInstanceTest, SecondStartShowsTheLockMessageAndEndsWhileTheFirstRunsOn) {
    // The adaptor is there, so a second copy that went on would query it and, with
    // "/s", ask to upgrade.
    Simulator simulator;
    Program first;
    const HWND firstWindow = first.mainWindow();
    ASSERT_NE(firstWindow, nullptr);
    ASSERT_TRUE(waitForPresent(firstWindow, L"V300R"));

    Program second(GetParam().args);
    const HWND box = uidrive::waitForMessageBox(20s, L"Information", second.pid());
    ASSERT_NE(box, nullptr) << "no lock message";
    const auto info = uidrive::readMessageBox(box);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->caption, L"Information");
    EXPECT_EQ(info->text, L"Application or upgrade program is already running!");
    EXPECT_EQ(info->icon, uidrive::IconKind::information);
    EXPECT_EQ(info->buttons, std::vector<int>{IDOK});
    EXPECT_FALSE(HasMainWindow(second.pid())) << "the second copy created its window";

    ASSERT_TRUE(uidrive::pressOk(box));
    EXPECT_EQ(second.wait(15s), std::optional<DWORD>(0));

    // The first copy is undisturbed: same window, same state, no box of its own.
    EXPECT_TRUE(first.process().running());
    EXPECT_TRUE(::IsWindow(firstWindow));
    EXPECT_TRUE(waitForPresent(firstWindow, L"V300R", 2s));
    EXPECT_EQ(uidrive::findMessageBox(std::nullopt, first.pid()), nullptr);

    // Only the first copy ever talked to the adaptor: one version exchange.
    EXPECT_EQ(closeAndWait(firstWindow, first), std::optional<DWORD>(0));
    simulator.stop();
    EXPECT_EQ(simulator.trafficLines().size(), 2u);

    // With the first copy gone the lock is free again.
    Program next;
    const HWND nextWindow = next.mainWindow();
    ASSERT_NE(nextWindow, nullptr);
    EXPECT_EQ(uidrive::findMessageBox(L"Information", next.pid()), nullptr);
    EXPECT_EQ(closeAndWait(nextWindow, next), std::optional<DWORD>(0));
}

INSTANTIATE_TEST_SUITE_P(Starts, SingleInstanceTest,
                         ::testing::Values(SecondStart{"Plain", {}},
                                           SecondStart{"Unattended", {L"/s"}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qdx::e2e::shell

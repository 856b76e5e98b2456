// The window's two connection states at start and after device changes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "form1_ids.h"
#include "shell_fixture.h"
#include "uidrive.h"
#include "window_probe.h"
#include "wire_bytes.h"

namespace qdx::e2e::shell {
namespace {

using namespace std::chrono_literals;

const std::vector<std::uint8_t> kVersionQuery = qdx::test::versionQueryPacket();

// Every '>' line is the version query and every '<' line an 8-byte reply, in pairs.
testing::AssertionResult OnlyVersionExchanges(const std::vector<TrafficLine>& lines,
                                              std::size_t exchanges) {
    if (lines.size() != 2 * exchanges) {
        return testing::AssertionFailure()
               << lines.size() << " traffic lines, expected " << 2 * exchanges;
    }
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        if (lines[i].direction != '>' || lines[i].bytes != kVersionQuery) {
            return testing::AssertionFailure() << "line " << i << " is not the version query";
        }
        if (lines[i + 1].direction != '<' || lines[i + 1].bytes.size() != 8) {
            return testing::AssertionFailure() << "line " << i + 1 << " is not an 8-byte reply";
        }
    }
    return testing::AssertionSuccess();
}

// The simulator reports a closed connection and a new one in whichever order its
// pipe notices them; an event already read on the way counts as seen.
bool SawEvent(Simulator& simulator, const std::string& event) {
    return simulator.hasSeen(event) || simulator.waitForEvent(event);
}

using ConnectionStateTest = ShellTest;

struct VersionCase {
    const char* name;
    const char* reply; // bytes 6 and 7
    const wchar_t* shown;
};

class PresentAtStartTest : public ShellTestWithParam<VersionCase> {};

TEST_P(PresentAtStartTest, ShowsThePictureTheVersionAndAnEnabledUpgrade) {
    const VersionCase& c = GetParam();
    SimulatorOptions options;
    options.version = c.reply;
    options.name = L"present-" + uidrive::fromUtf8(c.name);
    // Returns at the first poll (every 20 ms) that finds the window visible: the
    // version must be on it already, read before the window was first shown.
    ASSERT_NO_FATAL_FAILURE(startShown(options));
    const auto firstSight = readConnectionView(window);
    const std::size_t linesAtFirstSight = traffic().size();
    ASSERT_TRUE(firstSight);
    EXPECT_EQ(firstSight->version, c.shown) << *firstSight;
    EXPECT_TRUE(firstSight->imageVisible) << *firstSight;
    EXPECT_TRUE(firstSight->upgradeEnabled) << *firstSight;
    EXPECT_EQ(linesAtFirstSight, 2u) << "the version exchange was not done when the window showed";
    EXPECT_EQ(firstSight->caption, kProgramCaption);
    // Once: no box, and nothing read again later.
    EXPECT_EQ(uidrive::findMessageBox(std::nullopt, program->pid()), nullptr);
    if (std::string(c.name) == "V300R") {
        EXPECT_NO_THROW(screenshot("window-present"));
    }
    ASSERT_NO_FATAL_FAILURE(finish());

    const auto lines = traffic();
    EXPECT_TRUE(OnlyVersionExchanges(lines, 1));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].bytes[6], std::stoi(std::string(c.reply).substr(0, 2), nullptr, 16));
    EXPECT_EQ(lines[1].bytes[7], std::stoi(std::string(c.reply).substr(2, 2), nullptr, 16));
}

INSTANTIATE_TEST_SUITE_P(Versions, PresentAtStartTest,
                         ::testing::Values(VersionCase{"V300R", "2C81", L"V300R"},
                                           VersionCase{"V0R", "0080", L"V0R"},
                                           VersionCase{"V32767", "FF7F", L"V32767"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionStateTest, AbsentAtStartHidesThePictureAndDisablesUpgrade) {
    SimulatorOptions options;
    options.unplugged = true;
    options.name = L"absent";
    ASSERT_NO_FATAL_FAILURE(startShown(options));
    ASSERT_TRUE(waitForAbsent(window)) << *readConnectionView(window);
    EXPECT_EQ(readConnectionView(window)->caption, kProgramCaption);
    EXPECT_EQ(uidrive::findMessageBox(std::nullopt, program->pid()), nullptr);

    // The task-bar entry belongs to the hidden application window that owns the form.
    const auto owner = uidrive::ownerOf(window);
    ASSERT_NE(owner.owner, nullptr);
    EXPECT_EQ(owner.caption, kApplicationTitle);
    EXPECT_EQ(owner.className, L"QdxApplication");

    EXPECT_NO_THROW(screenshot("window-absent"));
    ASSERT_NO_FATAL_FAILURE(finish());
    EXPECT_TRUE(traffic().empty());
}

TEST_F(ConnectionStateTest, EveryDeviceChangeReconnectsAndShowsTheStateAnew) {
    ASSERT_NO_FATAL_FAILURE(startShown(namedSimulator(L"replug")));
    ASSERT_TRUE(waitForPresent(window, L"V300R"));
    ASSERT_TRUE(sim->waitForEvent("opened 1"));

    // A change of any device: the handle is closed and opened anew, the version read again.
    sim->broadcast();
    EXPECT_TRUE(SawEvent(*sim, "closed 1"));
    EXPECT_TRUE(SawEvent(*sim, "opened 2"));
    EXPECT_TRUE(waitForPresent(window, L"V300R"));

    sim->unplug();
    ASSERT_TRUE(waitForAbsent(window)) << *readConnectionView(window);
    EXPECT_EQ(readConnectionView(window)->caption, kProgramCaption);

    sim->plug();
    ASSERT_TRUE(waitForPresent(window, L"V300R")) << *readConnectionView(window);
    EXPECT_TRUE(SawEvent(*sim, "opened 3"));
    EXPECT_EQ(uidrive::findMessageBox(std::nullopt, program->pid()), nullptr);

    ASSERT_NO_FATAL_FAILURE(finish());
    // At start, after the broadcast and after the plug.
    EXPECT_TRUE(OnlyVersionExchanges(traffic(), 3));
}

TEST_F(ConnectionStateTest, TwoAdaptorsShowTheFirstOnesVersion) {
    SimulatorOptions options;
    options.version = "2C81";
    options.secondVersion = "0500";
    options.name = L"two-adaptors";
    ASSERT_NO_FATAL_FAILURE(startShown(options));
    EXPECT_TRUE(waitForPresent(window, L"V300R")) << *readConnectionView(window);
    ASSERT_NO_FATAL_FAILURE(finish());
}

TEST_F(ConnectionStateTest, AdaptorHeldByAnotherProgramCountsAsAbsentWithoutAMessage) {
    SimulatorOptions options;
    options.busy = true;
    options.name = L"busy";
    ASSERT_NO_FATAL_FAILURE(startShown(options));
    EXPECT_TRUE(waitForAbsent(window)) << *readConnectionView(window);
    EXPECT_FALSE(boxOnceIdle());
    EXPECT_EQ(readConnectionView(window)->caption, kProgramCaption);
    ASSERT_NO_FATAL_FAILURE(finish());
}

} // namespace
} // namespace qdx::e2e::shell

// Whole upgrades that succeed: by the Upgrade button, unattended with "/s", with
// device changes (single ones and storms) arriving during the run, and twice in one
// process.
#include <cstdio>

#include "upgrade_fixture.h"

namespace qdx::e2e::upgrade {
namespace {

using form1::BitBtn3Id;
using form1::Label5Id;

// The build's image may hold an unsent page equal to a sent one (or to the blank
// test page): only the others can be told apart in the traffic.
bool distinctFromSentPages(const Bytes& image, const Bytes& page) {
    if (page == Bytes(kPageSize, 0xFF)) {
        return false;
    }
    for (std::size_t sent = 0; sent < kProgrammedPages; ++sent) {
        if (imagePage(image, sent) == page) {
            return false;
        }
    }
    return true;
}

// The adaptor holds image pages 0..12 and never saw any of the pages behind them
// (the exact traffic comparison counts the page writes as well).
void expectProgrammedImage(const Simulator& sim, const Bytes& image) {
    const auto flash = sim.flashOut();
    ASSERT_TRUE(flash.has_value()) << "no flash dump";
    EXPECT_TRUE(*flash == Bytes(image.begin(), image.begin() + kProgrammedPages * kPageSize))
        << "the flash does not hold image pages 0..12";
    for (std::size_t page = kProgrammedPages; page < kImageSize / kPageSize; ++page) {
        const Bytes unsent = imagePage(image, page);
        if (!distinctFromSentPages(image, unsent)) {
            continue;
        }
        for (const auto& line : sim.trafficLines()) {
            EXPECT_FALSE(line.direction == '>' && line.bytes == unsent)
                << "image page " << page << " reached the adaptor";
        }
    }
}

class UpgradeSuccessTest : public UpgradeTest {
  protected:
    void upgradeOnce(bool unattended, const char* screenshotName) {
        ASSERT_NO_FATAL_FAILURE(
            start({}, unattended ? std::vector<std::wstring>{L"/s"} : std::vector<std::wstring>{}));
        ASSERT_NO_FATAL_FAILURE(confirm(IDOK, !unattended));
        ASSERT_NO_FATAL_FAILURE(expectSuccessfulRun(screenshotName));
        EXPECT_EQ(differences(traffic(), oneUpgrade(image)), "");
        ASSERT_NO_FATAL_FAILURE(finish());
        expectProgrammedImage(*sim, image);
    }
};

TEST_F(UpgradeSuccessTest, UpgradeButtonRunsTheWholeExchangeAndReadsTheVersionAgain) {
    upgradeOnce(false, "upgrade-success");
}

TEST_F(UpgradeSuccessTest, UnattendedStartRunsTheSameUpgradeAfterTheConfirmation) {
    upgradeOnce(true, nullptr);
}

// A storm of device changes in a phase: sent at once, then waited for until the
// window has handled every one, so all of them land within the phase.
bool stormHandled(Simulator& sim) {
    constexpr int StormSize = 40;
    for (int i = 0; i < StormSize; ++i) {
        if (!sim.send("broadcast")) {
            return false;
        }
    }
    for (int i = 0; i < StormSize; ++i) {
        if (!sim.waitForEvent("broadcast done")) {
            return false;
        }
    }
    return true;
}

TEST_F(UpgradeSuccessTest, DeviceChangesDuringTheRunAreDropped) {
    // Slow replies make the run last long enough to be caught in each phase.
    ASSERT_NO_FATAL_FAILURE(start(withReplyDelay(20)));
    ASSERT_NO_FATAL_FAILURE(confirm(IDOK));

    // Each broadcast is waited for until the window has handled it, so all of them
    // land within their phase and before the success box is closed.
    ASSERT_TRUE(waitForText(Label5Id, kTestingPhase, 20s));
    // The window's thread takes a broadcast's message at its pump after each test
    // page, one message for each of its top-level windows, and how many of those it
    // has differs between systems (seen here: about 3 pages a broadcast on one Wine,
    // 5 on another). So they are sent while the phase lasts, each checked to have
    // landed in it, rather than a fixed number the phase may not hold.
    int handledWhileTesting = 0;
    for (; handledWhileTesting < 40; ++handledWhileTesting) {
        ASSERT_TRUE(sim->broadcastAndWait())
            << "broadcast " << handledWhileTesting << " in the test sessions";
        if (text(Label5Id) != kTestingPhase) {
            break;
        }
    }
    std::printf("%d broadcasts handled while testing\n", handledWhileTesting);
    EXPECT_GE(handledWhileTesting, 10) << "too few broadcasts were handled while testing";
    ASSERT_TRUE(waitForText(Label5Id, kProgramPhase, 60s));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(sim->broadcastAndWait()) << "broadcast " << i << " while programming";
    }
    ASSERT_TRUE(stormHandled(*sim)) << "the storm while programming";
    EXPECT_EQ(text(Label5Id), kProgramPhase) << "the storm was not handled while programming";
    ASSERT_NE(waitForBox(90s), nullptr) << "no box at the end of the run";
    EXPECT_FALSE(sim->hasSeen("closed 1") || sawEvent("closed 1"))
        << "the adaptor was reconnected during the run";
    ASSERT_NO_FATAL_FAILURE(expectSuccessfulRun());
    EXPECT_EQ(differences(traffic(), oneUpgrade(image)), "");

    // What was dropped is looked at once the run has ended: the window connects
    // anew, once, and the version is read on the new handle.
    EXPECT_TRUE(sim->waitForEvents({"closed 1", "opened 2"}, 10s)) << "no reconnect after the run";
    EXPECT_FALSE(sim->waitForEvent("opened 3", 500ms)) << "connected again more than once";

    // A device change after the run is honoured again, and the run's end texts stay.
    sim->broadcast();
    EXPECT_TRUE(sim->waitForEvents({"closed 2", "opened 3"}, 10s)) << "no reconnect";
    ExpectedTraffic reconnected = oneUpgrade(image);
    reconnected.versionQuery();
    EXPECT_TRUE(waitForTrafficLines(reconnected.lines().size(), 10s));
    EXPECT_EQ(differences(traffic(), reconnected), "");
    expectPresentState();
    EXPECT_EQ(text(Label5Id), kProgramPhase);
    EXPECT_EQ(progress().position, 12);
    ASSERT_NO_FATAL_FAILURE(finish());
    expectProgrammedImage(*sim, image);
}

TEST_F(UpgradeSuccessTest, SecondUpgradeInTheSameProcessStartsOverWithTesting) {
    ASSERT_NO_FATAL_FAILURE(start(withReplyDelay(10)));
    ASSERT_NO_FATAL_FAILURE(confirm(IDOK));
    ASSERT_NO_FATAL_FAILURE(expectSuccessfulRun());

    ASSERT_NO_FATAL_FAILURE(confirm(IDOK));
    ASSERT_TRUE(waitForText(Label5Id, kTestingPhase, 20s)) << "the second run did not start";
    const auto bar = progress();
    EXPECT_EQ(bar.low, 0);
    EXPECT_EQ(bar.high, 120);
    EXPECT_LT(bar.position, 120);
    EXPECT_FALSE(enabled(BitBtn3Id));
    // The success box of the second run checks the image was extracted again.
    ASSERT_NO_FATAL_FAILURE(expectSuccessfulRun());

    ExpectedTraffic expected;
    expected.versionQuery();
    expected.upgradeRun(image);
    expected.versionQuery();
    expected.upgradeRun(image);
    expected.versionQuery();
    EXPECT_EQ(differences(traffic(), expected), "");
    ASSERT_NO_FATAL_FAILURE(finish());
    expectProgrammedImage(*sim, image);
}

} // namespace
} // namespace qdx::e2e::upgrade

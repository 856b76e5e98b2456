// Discovery through the real SetupAPI against the simulated adaptor: which
// interface is opened, how connects replace the handle, and when the adaptor
// counts as absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "adaptor_link.h"
#include "box_watcher.h"
#include "e2e_support.h"
#include "handle_port.h"
#include "hid_device_controller.h"
#include "port.h"
#include "protocol.h"
#include "test_window.h"
#include "wire_bytes.h"

using qdx::win::AdaptorHandle;
using qdx::win::ConnectAdaptor;
using qdx::win::TJvHidDeviceController;

namespace {

using qdx::e2e::Simulator;
using qdx::e2e::SimulatorOptions;
using qdx::e2e::TrafficLine;
using qdx::test::TestWindow;
using qdx::test::TestWindowCaption;

// Expected as the '>' line of each version exchange when the simulator's traffic is compared.
const std::vector<std::uint8_t> VersionPacket = qdx::test::versionQueryPacket();

// One version exchange on the open handle; the reply as it came.
std::vector<std::uint8_t> queryVersion(HANDLE adaptor) {
    // ASSERT macros need a void function, so a failed send or read is only recorded here and the
    // bytes that did arrive are still returned.
    qdx::win::HandlePort port(adaptor);
    EXPECT_TRUE(qdx::sendCommand(port, qdx::cmdQueryVersion, 0, 1, 0, 0, 0));
    std::vector<std::uint8_t> reply(qdx::VersionReplySize);
    const qdx::IoResult r = port.read(reply.data(), reply.size());
    EXPECT_TRUE(r.complete(qdx::VersionReplySize));
    // Cut to what arrived: a short reply gives a shorter vector, which the callers' size check of
    // 8 stops before they index bytes 6 and 7.
    reply.resize(r.moved);
    return reply;
}

SimulatorOptions simulatorOptions(const wchar_t* name, const char* version,
                                  const char* secondVersion = "") {
    SimulatorOptions options;
    options.name = name;
    options.version = version;
    options.secondVersion = secondVersion;
    return options;
}

// Counts only events that begin with the prefix, as rfind from position 0 cannot match further in.
// The prefix "opened " takes in "opened 1" and "opened 2" alike.
int countEvents(const Simulator& sim, const std::string& prefix) {
    const auto& events = sim.events();
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const std::string& e) {
        return e.rfind(prefix, 0) == 0;
    }));
}

// AdaptorHandle is global and outlives each test, so it is reset on both sides of the body: a
// handle left by one test would otherwise be taken for the result of the next one's connect. A
// failed assertion in SetUp skips the body.
class AdaptorDiscoveryTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { qdx::e2e::cleanupSimulatorRegistry(); }

    void SetUp() override {
        ASSERT_NE(window.get(), nullptr);
        ASSERT_TRUE(controller.SetupApi().bound());
        AdaptorHandle.reset();
    }
    void TearDown() override { AdaptorHandle.reset(); }

    bool connect() { return ConnectAdaptor(controller.SetupApi(), window.get()); }

    TJvHidDeviceController controller;
    TestWindow window;
};

TEST_F(AdaptorDiscoveryTest, PresentAdaptorOpensAndEveryConnectReopens) {
    Simulator sim(simulatorOptions(L"link-present", "2C81"));

    ASSERT_TRUE(connect());
    ASSERT_NE(AdaptorHandle.get(), nullptr);
    ASSERT_NE(AdaptorHandle.get(), INVALID_HANDLE_VALUE);
    ASSERT_TRUE(sim.waitForEvent("opened 1"));
    const std::vector<std::uint8_t> first = queryVersion(AdaptorHandle.get());
    ASSERT_EQ(first.size(), 8u);
    // The version is scripted as text and comes back in the last two bytes: "2C81" as 0x2C and
    // 0x81.
    EXPECT_EQ(first[6], 0x2C);
    EXPECT_EQ(first[7], 0x81);

    // The same adaptor is still there, yet the connect closes and opens again.
    ASSERT_TRUE(connect());
    // The simulator numbers its opens, so "closed 1" with "opened 2" shows that the second connect
    // gave up a working handle and took a new one.
    EXPECT_TRUE(sim.waitForEvents({"closed 1", "opened 2"}));
    const std::vector<std::uint8_t> second = queryVersion(AdaptorHandle.get());
    EXPECT_EQ(second, first);

    // Closed while the simulator still runs, so that its "closed 2" can be waited for.
    AdaptorHandle.reset();
    EXPECT_TRUE(sim.waitForEvent("closed 2"));
    EXPECT_EQ(sim.stop(), DWORD{0});
    // The complete traffic is the two exchanges made by this test. A packet sent by ConnectAdaptor
    // itself would appear as an extra line.
    const std::vector<TrafficLine> expected = {
        {'>', VersionPacket}, {'<', first}, {'>', VersionPacket}, {'<', second}};
    EXPECT_EQ(sim.trafficLines(), expected);
    EXPECT_EQ(window.caption(), TestWindowCaption);
}

// The two simulated adaptors differ in version, so the reply tells which one was opened: 2C 81 is
// the first, 0A 80 would be the second.
TEST_F(AdaptorDiscoveryTest, OfTwoAdaptorsOnlyTheFirstInterfaceIsOpened) {
    Simulator sim(simulatorOptions(L"link-two", "2C81", "0A80"));

    ASSERT_TRUE(connect());
    const std::vector<std::uint8_t> reply = queryVersion(AdaptorHandle.get());
    ASSERT_EQ(reply.size(), 8u);
    EXPECT_EQ(reply[6], 0x2C);
    EXPECT_EQ(reply[7], 0x81);

    AdaptorHandle.reset();
    EXPECT_TRUE(sim.waitForEvent("closed 1"));
    EXPECT_EQ(sim.stop(), DWORD{0});
    // Counted after the stop. The reply alone would not reveal a second interface that was opened
    // as well and closed again.
    EXPECT_EQ(countEvents(sim, "opened "), 1);
}

TEST_F(AdaptorDiscoveryTest, ReplugIsFoundByTheNextConnect) {
    Simulator sim(simulatorOptions(L"link-replug", "2C81"));
    ASSERT_TRUE(connect());
    ASSERT_TRUE(sim.waitForEvent("opened 1"));

    sim.unplug();
    ASSERT_TRUE(sim.waitForEvent("unplugged"));
    // The handle from the first connect is still open here, so this also checks that a failed
    // connect clears the old handle instead of leaving a dead one behind.
    EXPECT_FALSE(connect());
    EXPECT_EQ(AdaptorHandle.get(), nullptr);

    sim.plug();
    ASSERT_TRUE(sim.waitForEvent("plugged"));
    ASSERT_TRUE(connect());
    // The numbering goes on from the first open: "opened 2" means the failed connect in between
    // opened nothing.
    EXPECT_TRUE(sim.waitForEvent("opened 2"));
    const std::vector<std::uint8_t> reply = queryVersion(AdaptorHandle.get());
    ASSERT_EQ(reply.size(), 8u);
    EXPECT_EQ(reply[7], 0x81);
}

// Every way the adaptor is not there or not usable: false, no handle, no message
// box and no caption change.
enum class SimulatorState { none, unplugged, busy, presentButUnboundApi };

struct AbsentCase {
    const char* name;
    SimulatorState state;
};

// The handle is already null when each case starts, so the null check shows that connecting leaves
// none behind; clearing an earlier one is covered by the replug test.
TEST_F(AdaptorDiscoveryTest, AdaptorCountsAsAbsentWithoutATrace) {
    const AbsentCase cases[] = {
        {"no adaptor", SimulatorState::none},
        {"interface not present", SimulatorState::unplugged},
        {"held open by another program", SimulatorState::busy},
        {"SetupAPI not bound", SimulatorState::presentButUnboundApi},
    };
    for (const AbsentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so each case starts without the previous case's adaptor.
        // The first case leaves it empty and skips the event checks at the end.
        std::optional<Simulator> sim;
        if (c.state != SimulatorState::none) {
            SimulatorOptions options = simulatorOptions(L"link-absent", "2C81");
            options.busy = c.state == SimulatorState::busy;
            options.unplugged = c.state == SimulatorState::unplugged;
            sim.emplace(options);
        }
        // Default-constructed, with no functions bound. The simulator runs normally in that case,
        // so the missing binding is the only reason left for the connect to fail.
        const qdx::win::SetupApi unbound;
        const qdx::win::SetupApi& api =
            c.state == SimulatorState::presentButUnboundApi ? unbound : controller.SetupApi();

        // Watches around the connect alone and is finished before the checks.
        qdx::test::BoxWatcher dialogs;
        const bool connected = ConnectAdaptor(api, window.get());
        const bool dialogShown = dialogs.finish().seen;

        EXPECT_FALSE(connected);
        EXPECT_EQ(AdaptorHandle.get(), nullptr);
        EXPECT_FALSE(dialogShown);
        EXPECT_EQ(window.caption(), TestWindowCaption);
        if (sim) {
            EXPECT_EQ(sim->stop(), DWORD{0});
            // Holds for the busy adaptor too: an attempt that is turned away is not logged as an
            // open.
            EXPECT_EQ(countEvents(*sim, "opened "), 0);
        }
    }
}

} // namespace

// The simulated adaptor driven through the e2e support library, with this test
// process as the host: events, plugging, one exchange in the traffic log, and a
// clean stop.
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "wire_bytes.h"

namespace {

using namespace qdx;
using namespace std::chrono_literals;

constexpr wchar_t kDevicePath[] =
    L"\\\\?\\qdxsim#device#0000#{1b65bedd-1d6a-11d6-807d-82b3dab6c625}";
const std::vector<std::uint8_t> kVersionQuery = qdx::test::versionQueryPacket();

// A failed open comes back as a handle that tests false, which is how the tests assert that an
// unplugged adaptor is refused. An open handle lasts as long as its scope, and the closed events
// depend on that.
win::unique_hfile openAdaptor() {
    return win::unique_hfile(::CreateFileW(kDevicePath, GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
}

TEST(SimulatorTest, AnswersAHostAndFollowsPlugCommands) {
    e2e::cleanupSimulatorRegistry();
    e2e::SimulatorOptions options;
    options.version = "2C81";
    options.name = L"simulator-test";
    e2e::Simulator sim(options);
    EXPECT_EQ(sim.events().front(), "ready");

    // Declared outside the block because the traffic log is compared with these bytes after the
    // handle has gone.
    std::vector<std::uint8_t> reply(8);
    {
        // The inner block bounds the handle's life: the wait for the first closed event can
        // succeed only once this has been destroyed.
        auto adaptor = openAdaptor();
        ASSERT_TRUE(adaptor) << "error " << ::GetLastError();
        EXPECT_TRUE(sim.waitForEvent("opened 1"));
        DWORD moved = 0;
        ASSERT_TRUE(::WriteFile(adaptor.get(), kVersionQuery.data(),
                                static_cast<DWORD>(kVersionQuery.size()), &moved, nullptr));
        ASSERT_TRUE(::ReadFile(adaptor.get(), reply.data(), static_cast<DWORD>(reply.size()),
                               &moved, nullptr));
        EXPECT_EQ(moved, 8u);
        // The version option is read as hex: "2C81" arrives as the bytes 0x2C and 0x81, the last
        // two of the eight.
        EXPECT_EQ(reply[6], 0x2C);
        EXPECT_EQ(reply[7], 0x81);
    }
    EXPECT_TRUE(sim.waitForEvent("closed 1"));

    sim.unplug();
    EXPECT_TRUE(sim.waitForEvent("unplugged"));
    EXPECT_FALSE(openAdaptor()) << "an unplugged adaptor cannot be opened";
    sim.plug();
    EXPECT_TRUE(sim.waitForEvent("plugged"));
    // The handle is a temporary, closed again at the end of this statement. The event still
    // carries number 2, because the refused open while unplugged was not counted.
    EXPECT_TRUE(openAdaptor());
    EXPECT_TRUE(sim.waitForEvent("opened 2"));
    EXPECT_FALSE(sim.waitForEvent("opened 1", 300ms)) << "an event is matched once";

    EXPECT_EQ(sim.stop(), 0u);
    EXPECT_EQ(sim.events().back(), "bye");
    // Only the first open exchanged data, so the log holds one line from the host and one from the
    // adaptor, in that order.
    const std::vector<e2e::TrafficLine> expected{
        {'>', kVersionQuery},
        {'<', reply},
    };
    EXPECT_EQ(sim.trafficLines(), expected);
    const auto flash = sim.flashOut();
    ASSERT_TRUE(flash.has_value());
    EXPECT_EQ(flash->size(), 6656u);
}

TEST(SimulatorTest, StartsUnpluggedWhenAsked) {
    e2e::cleanupSimulatorRegistry();
    e2e::SimulatorOptions options;
    options.unplugged = true;
    options.name = L"simulator-unplugged";
    e2e::Simulator sim(options);
    EXPECT_FALSE(openAdaptor());
    sim.plug();
    ASSERT_TRUE(sim.waitForEvent("plugged"));
    EXPECT_TRUE(openAdaptor()) << "error " << ::GetLastError();
    EXPECT_EQ(sim.stop(), 0u);
}

TEST(SimulatorTest, ARejectedStartIsReportedWithItsOutput) {
    e2e::SimulatorOptions options;
    options.version = "not-hex";
    options.name = L"simulator-bad-option";
    // The constructor itself has to throw, so there is no object to stop afterwards.
    EXPECT_THROW(e2e::Simulator sim(options, 10s), std::runtime_error);
}

} // namespace

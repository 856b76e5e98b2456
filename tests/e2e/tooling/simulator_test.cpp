// The simulated adaptor driven through the e2e support library, with this test
// process as the host: events, plugging, one exchange in the traffic log, and a
// clean stop.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "e2e_support.h"
#include "wire_bytes.h"

namespace qdx::e2e::tooling {
namespace {

using namespace std::chrono_literals;

constexpr wchar_t kDevicePath[] =
    L"\\\\?\\qdxsim#device#0000#{1b65bedd-1d6a-11d6-807d-82b3dab6c625}";
const std::vector<std::uint8_t> kVersionQuery = qdx::test::versionQueryPacket();

// A failed open comes back as a handle that tests false, which the unplugged case relies on.
// Sharing for both reading and writing allows a second handle beside the first.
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
    // The constructor has already waited for "ready", so the list is not empty. Being at the front
    // means that no other line came before it.
    EXPECT_EQ(sim.events().front(), "ready");

    std::vector<std::uint8_t> reply(8);
    {
        // The inner block closes the handle at its end, which is what brings "closed 1".
        auto adaptor = openAdaptor();
        ASSERT_TRUE(adaptor) << "error " << ::GetLastError();
        EXPECT_TRUE(sim.waitForEvent("opened 1"));
        DWORD moved = 0;
        ASSERT_TRUE(::WriteFile(adaptor.get(), kVersionQuery.data(),
                                static_cast<DWORD>(kVersionQuery.size()), &moved, nullptr));
        ASSERT_TRUE(::ReadFile(adaptor.get(), reply.data(), static_cast<DWORD>(reply.size()),
                               &moved, nullptr));
        EXPECT_EQ(moved, 8u);
        // The version "2C81" from the options comes back as the last two of the eight reply bytes,
        // 0x2C and 0x81.
        EXPECT_EQ(reply[6], 0x2C);
        EXPECT_EQ(reply[7], 0x81);
    }
    EXPECT_TRUE(sim.waitForEvent("closed 1"));

    sim.unplug();
    EXPECT_TRUE(sim.waitForEvent("unplugged"));
    EXPECT_FALSE(openAdaptor()) << "an unplugged adaptor cannot be opened";
    sim.plug();
    EXPECT_TRUE(sim.waitForEvent("plugged"));
    // The handle is a temporary, closed again at the end of the statement. The simulator still
    // counts the open, and its numbering goes on across the unplugging: this is "opened 2".
    EXPECT_TRUE(openAdaptor());
    EXPECT_TRUE(sim.waitForEvent("opened 2"));
    // The first wait moved past "opened 1", so this one finds nothing and runs its full 300 ms.
    EXPECT_FALSE(sim.waitForEvent("opened 1", 300ms)) << "an event is matched once";

    // The files are checked only after the simulator has ended, when it can write nothing more to
    // them.
    EXPECT_EQ(sim.stop(), 0u);
    EXPECT_EQ(sim.events().back(), "bye");
    // The second open sent no data, so the whole session leaves one query and one reply.
    const std::vector<e2e::TrafficLine> expected{
        {'>', kVersionQuery},
        {'<', reply},
    };
    EXPECT_EQ(sim.trafficLines(), expected);
    const auto flash = sim.flashOut();
    ASSERT_TRUE(flash.has_value());
    EXPECT_EQ(flash->size(), 6656u);
}

// "opened 2" is logged as the second handle opens, before the first one's close
// is: awaited together, the order does not matter, and each is matched once.
TEST(SimulatorTest, EventsAwaitedTogetherComeInAnyOrder) {
    e2e::cleanupSimulatorRegistry();
    e2e::SimulatorOptions options;
    options.name = L"simulator-any-order";
    e2e::Simulator sim(options);
    auto first = openAdaptor();
    ASSERT_TRUE(first) << "error " << ::GetLastError();
    ASSERT_TRUE(sim.waitForEvent("opened 1"));
    auto second = openAdaptor();
    ASSERT_TRUE(second) << "error " << ::GetLastError();
    // Closed only once the second handle is open, so that "closed 1" and "opened 2" are both on
    // their way when the wait begins.
    first.reset();

    EXPECT_TRUE(sim.waitForEvents({"closed 1", "opened 2"}));
    EXPECT_FALSE(sim.waitForEvent("opened 2", 300ms)) << "an event is matched once";
    // The second handle is still open and no third was made, so neither name can arrive. The
    // failed wait consumes nothing, and "closed 2" is awaited again below.
    EXPECT_FALSE(sim.waitForEvents({"opened 3", "closed 2"}, 300ms)) << "none of them came";
    second.reset();
    EXPECT_TRUE(sim.waitForEvents({"closed 2"}));
    EXPECT_EQ(sim.stop(), 0u);
}

// A top-level window of this process, on a thread of its own, that takes its time
// over each WM_DEVICECHANGE and counts the ones it has finished.
class SlowDeviceChangeWindow {
  public:
    SlowDeviceChangeWindow() {
        thread_ = std::thread([this] { run(); });
        // Returns only when run() has published the handle, so a broadcast sent after construction
        // finds the window.
        while (hwnd_.load() == nullptr) {
            ::Sleep(1);
        }
    }
    // A window can be destroyed only by its own thread, so WM_CLOSE is posted to it. The default
    // handling destroys the window, WM_DESTROY posts the quit message, the loop in run() ends and
    // join() returns.
    ~SlowDeviceChangeWindow() {
        ::PostMessageW(hwnd_.load(), WM_CLOSE, 0, 0);
        thread_.join();
    }
    int handled() const { return handled_.load(); }

  private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self =
            reinterpret_cast<SlowDeviceChangeWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // The user data is still null for messages sent while the window is being created; those
        // take the default path.
        if (message == WM_DEVICECHANGE && self != nullptr) {
            ::Sleep(400);
            // Counted after the sleep, so the number covers finished messages and not ones merely
            // received.
            ++self->handled_;
            return TRUE;
        }
        if (message == WM_DESTROY) {
            ::PostQuitMessage(0);
            return 0;
        }
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }

    void run() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QdxSlowDeviceChange";
        ::RegisterClassW(&wc);
        const HWND hwnd = ::CreateWindowExW(0, wc.lpszClassName, L"slow", WS_OVERLAPPED, 0, 0, 10,
                                            10, nullptr, nullptr, wc.hInstance, nullptr);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // Published after the user data is set: once the constructor has returned, each device
        // change finds its object.
        hwnd_ = hwnd;
        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            ::DispatchMessageW(&msg);
        }
    }

    // Written on the window's thread and read on the test's, hence atomic.
    std::atomic<HWND> hwnd_{nullptr};
    std::atomic<int> handled_{0};
    std::thread thread_;
};

TEST(SimulatorTest, ABroadcastIsReportedDoneOnlyAfterEveryWindowHandledIt) {
    e2e::cleanupSimulatorRegistry();
    e2e::SimulatorOptions options;
    options.name = L"simulator-broadcast";
    e2e::Simulator sim(options);
    SlowDeviceChangeWindow window;

    ASSERT_TRUE(sim.broadcastAndWait());
    // The window needs 400 ms for each message, so a "broadcast done" that did not wait for it
    // would find 0 here.
    EXPECT_EQ(window.handled(), 1) << "done was reported before the window had handled it";
    ASSERT_TRUE(sim.broadcastAndWait());
    EXPECT_EQ(window.handled(), 2);
    EXPECT_EQ(sim.stop(), 0u);
}

TEST(SimulatorTest, ARejectedStartIsReportedWithItsOutput) {
    e2e::SimulatorOptions options;
    options.version = "not-hex";
    options.name = L"simulator-bad-option";
    // The exception leaves the constructor because "ready" does not come, so there is no simulator
    // to stop. The 10 s bound the wait for it.
    EXPECT_THROW(e2e::Simulator sim(options, 10s), std::runtime_error);
}

} // namespace
} // namespace qdx::e2e::tooling

/*
 * Drives the simulator through the same steps a host program takes: list the interfaces, open one,
 * write packets and read replies. What the host sees is then compared with the simulator's own
 * account, namely its events, its traffic log and the flash content it leaves. The fixture holds
 * one simulator at a time; a test that needs the final log stops it, reads the files and then lets
 * it go, and otherwise TearDown stops it. The tests share the machine's list of interfaces, so
 * each needs the previous simulator's entries to be gone.
 */
#include "e2e_support.h"
#include "traffic_log_reader.h"
#include "uidrive.h"
#include "upgrade_steps.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <dbt.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace {

using namespace qdx::test;

// The path under which the first adaptor is listed. Some tests open it directly, to see what
// happens when it is absent from the list or cannot be had.
constexpr char FirstInterface[] =
    "\\\\?\\qdxsim#device#0000#{1b65bedd-1d6a-11d6-807d-82b3dab6c625}";

// Ignores case. The sizes are compared first because _stricmp stops at the first NUL and would
// miss anything after it.
bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && _stricmp(a.c_str(), b.c_str()) == 0;
}

// The simulator's traffic log, parsed.
std::vector<LogEntry> logEntries(const qdx::e2e::Simulator& sim) {
    // An unreadable log counts as a failure here, and the empty result lets the caller go on to
    // its own comparison.
    const auto bytes = qdx::e2e::readFileBytes(sim.logPath());
    if (!bytes) {
        ADD_FAILURE() << "cannot read the traffic log";
        return {};
    }
    return parseTrafficLog(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// Only the wire traffic, in order.
std::vector<LogEntry> wireEntries(const qdx::e2e::Simulator& sim) {
    // The entries are moved out of the temporary list, which lives until the loop ends.
    std::vector<LogEntry> wire;
    for (auto& entry : logEntries(sim)) {
        if (entry.isWire()) {
            wire.push_back(std::move(entry));
        }
    }
    return wire;
}

// Simulator options set by a function of them: only what a test names differs.
template <typename Set> qdx::e2e::SimulatorOptions simulatorWith(Set set) {
    // Starts from the defaults. `set` takes the options by reference and changes them in place.
    qdx::e2e::SimulatorOptions options;
    set(options);
    return options;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Owns the simulator of the running test. A test that has already stopped it resets sim_ as its
// last step, and TearDown then has nothing to do.
class SimulatedAdaptorTest : public testing::Test {
  protected:
    // Starts a simulator with a log named after the test; it has reported "ready".
    void start(qdx::e2e::SimulatorOptions options = {}) {
        // The test's name goes into the file names, so tests do not overwrite each other's logs. A
        // test that starts several simulators in turn uses the same names again, and for it the
        // two deletions matter within a single run.
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        options.name = L"sim-" + qdx::uidrive::fromUtf8(info->name());
        // Nothing of an earlier run may pass for this one's.
        ::DeleteFileW(qdx::e2e::outPath(options.name + L".log").c_str());
        ::DeleteFileW(qdx::e2e::outPath(options.name + L".flash").c_str());
        sim_ = std::make_unique<qdx::e2e::Simulator>(options);
    }

    void TearDown() override {
        if (sim_) {
            // A simulator that ends with an exit code other than 0 fails the test, even if the
            // test's own checks passed.
            EXPECT_EQ(sim_->stop(), 0u);
            sim_.reset();
        }
    }

    // The one present interface, opened.
    qdx::win::unique_hfile openTheAdaptor() {
        // Expects exactly one interface, so entries left over from another simulator fail here and
        // are not opened by mistake. On failure the handle is empty, and callers check it before
        // they go on.
        const auto paths = interfacePaths();
        if (paths.size() != 1) {
            ADD_FAILURE() << paths.size() << " interfaces present";
            return {};
        }
        auto opened = openDevice(paths[0]);
        EXPECT_TRUE(opened.handle) << "CreateFileA failed with " << opened.error;
        // The handle is a member of a local object, so it is not moved on return unless asked.
        return std::move(opened.handle);
    }

    std::unique_ptr<qdx::e2e::Simulator> sim_;
};

// The basic conversation, seen from both sides: the bytes the host reads and the same bytes in the
// log.
TEST_F(SimulatedAdaptorTest, InterfaceEnumeratesOpensAndAnswersTheVersionQuery) {
    start(simulatorWith([](auto& o) { o.version = "1285"; }));
    const auto paths = interfacePaths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_TRUE(sameText(paths[0], FirstInterface)) << paths[0];

    auto device = openTheAdaptor();
    ASSERT_TRUE(device);
    ASSERT_TRUE(writeBlock(device.get(), versionQuery()).ok);
    const auto reply = readBlock(device.get(), 8);
    ASSERT_TRUE(reply.ok) << reply.error;
    // The last two bytes are the version given above, two hex digits each: "1285" arrives as 0x12,
    // 0x85.
    EXPECT_EQ(reply.data, (Bytes{0x06, 0x9C, 0xA5, 'Q', 'D', 'X', 0x12, 0x85}));
    device.reset();

    // Awaited so that the connection has been served to its end before the simulator is told to
    // stop.
    ASSERT_TRUE(sim_->waitForEvent("closed 1"));
    EXPECT_EQ(sim_->stop(), 0u);
    const std::vector<LogEntry> expected = {
        {'>', versionQueryPacket(), ""},
        {'<', {0x06, 0x9C, 0xA5, 'Q', 'D', 'X', 0x12, 0x85}, ""},
    };
    EXPECT_EQ(wireEntries(*sim_), expected);
    const auto log = qdx::e2e::readFileBytes(sim_->logPath());
    ASSERT_TRUE(log);
    // rfind with position 0 matches at the start only, so this checks the first line's beginning.
    EXPECT_EQ(std::string(log->begin(), log->end()).rfind("# qdxsim traffic log 1", 0), 0u);
    sim_.reset();
}

TEST_F(SimulatedAdaptorTest, OffProtocolWritesAreRejectedReportedAndUnanswered) {
    start();
    auto device = openTheAdaptor();
    ASSERT_TRUE(device);
    // These two writes succeed for the host although the simulator rejects them: the refusal shows
    // up in its events and log, not as a write error. The first has a length that fits nothing,
    // and the second is a well-formed erase command sent before any session was begun.
    ASSERT_TRUE(writeBlock(device.get(), Bytes(7, 0x55)).ok);
    ASSERT_TRUE(writeBlock(device.get(), packet(kErasePage, kFirmwareBase)).ok);
    // Nothing was answered: the next reply read is the version's.
    ASSERT_TRUE(writeBlock(device.get(), versionQuery()).ok);
    const auto reply = readBlock(device.get(), 8);
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(reply.data.size(), 8u);
    // No version was set, so these are the bytes of the default, 2C81.
    EXPECT_EQ(reply.data[6], 0x2C);
    EXPECT_EQ(reply.data[7], 0x81);
    device.reset();

    ASSERT_TRUE(sim_->waitForEvent("closed 1"));
    EXPECT_EQ(sim_->stop(), 0u);
    const auto events = sim_->events();
    EXPECT_TRUE(contains(events, "reject write of 7 bytes is no packet or page"));
    EXPECT_TRUE(contains(events, "reject command 4055 outside a session"));
    const auto log = logEntries(*sim_);
    // Rejections are logged as entries of their own, marked '!', with the reason as text and no
    // bytes.
    const auto rejected = [&](const std::string& text) {
        return std::count(log.begin(), log.end(), LogEntry{'!', {}, text});
    };
    EXPECT_EQ(rejected("write of 7 bytes is no packet or page"), 1);
    EXPECT_EQ(rejected("command 4055 outside a session"), 1);
    // Three writes, the two rejected ones included, and the one reply.
    EXPECT_EQ(wireEntries(*sim_).size(), 4u);
    sim_.reset();
}

TEST_F(SimulatedAdaptorTest, UnplugTakesTheAdaptorAwayAndPlugBringsItBack) {
    start();
    auto device = openTheAdaptor();
    ASSERT_TRUE(device);

    sim_->send("unplug");
    ASSERT_TRUE(sim_->waitForEvent("unplugged"));
    EXPECT_TRUE(interfacePaths().empty());
    // A write just after the unplug may still be accepted, so a failure of the read that follows
    // counts as well. If the write failed, the read is not tried.
    const bool writeFailed = !writeBlock(device.get(), versionQuery()).ok;
    const bool readFailed = writeFailed || !readBlock(device.get(), 8).ok;
    EXPECT_TRUE(writeFailed || readFailed);
    // The path is known from before, so this shows that the adaptor itself is gone and not just
    // its entry in the list.
    EXPECT_FALSE(openDevice(FirstInterface).handle);
    device.reset();

    sim_->send("plug");
    ASSERT_TRUE(sim_->waitForEvent("plugged"));
    // A new handle is needed: the one opened before the unplug does not come back with the
    // adaptor.
    auto again = openTheAdaptor();
    ASSERT_TRUE(again);
    ASSERT_TRUE(writeBlock(again.get(), versionQuery()).ok);
    EXPECT_EQ(readBlock(again.get(), 8).data.size(), 8u);
}

// The other way round from the unplug test: the adaptor is missing from the start, and "plug"
// makes it appear for the first time.
TEST_F(SimulatedAdaptorTest, StartsUnpluggedWhenAsked) {
    start(simulatorWith([](auto& o) { o.unplugged = true; }));
    EXPECT_TRUE(interfacePaths().empty());
    EXPECT_FALSE(openDevice(FirstInterface).handle) << "an unplugged adaptor could be opened";
    sim_->send("plug");
    ASSERT_TRUE(sim_->waitForEvent("plugged"));
    EXPECT_EQ(interfacePaths().size(), 1u);
    EXPECT_TRUE(openTheAdaptor()) << "error " << ::GetLastError();
}

TEST_F(SimulatedAdaptorTest, BusyAdaptorIsPresentButCannotBeOpened) {
    start(simulatorWith([](auto& o) { o.busy = true; }));
    ASSERT_EQ(interfacePaths().size(), 1u);
    const auto opened = openDevice(FirstInterface);
    EXPECT_FALSE(opened.handle);
    // The adaptor is a named pipe underneath, so a host that cannot get in sees the pipe's own
    // error.
    EXPECT_EQ(opened.error, static_cast<DWORD>(ERROR_PIPE_BUSY));
}

TEST_F(SimulatedAdaptorTest, SecondAdaptorIsMemberOneWithItsOwnVersion) {
    start(simulatorWith([](auto& o) {
        o.version = "2C81";
        o.secondVersion = "1285";
    }));
    const auto paths = interfacePaths();
    ASSERT_EQ(paths.size(), 2u);
    // Indexed by position in the list, so this checks the order too: the first interface answers
    // 2C81, the second 1285.
    const std::uint8_t expected[2][2] = {{0x2C, 0x81}, {0x12, 0x85}};
    for (std::size_t member = 0; member < 2; ++member) {
        SCOPED_TRACE(paths[member]);
        auto opened = openDevice(paths[member]);
        ASSERT_TRUE(opened.handle) << opened.error;
        ASSERT_TRUE(writeBlock(opened.handle.get(), versionQuery()).ok);
        const auto reply = readBlock(opened.handle.get(), 8);
        ASSERT_EQ(reply.data.size(), 8u);
        EXPECT_EQ(reply.data[6], expected[member][0]);
        EXPECT_EQ(reply.data[7], expected[member][1]);
    }
    EXPECT_TRUE(sameText(paths[0], FirstInterface));
}

// Closes and opens again with no pause, so the simulator must have a free instance ready before it
// has finished with the old one.
TEST_F(SimulatedAdaptorTest, CloseAndImmediateReopenNeverFindsThePipeBusy) {
    start();
    constexpr int Rounds = 20;
    const auto path = interfacePaths();
    ASSERT_EQ(path.size(), 1u);
    auto opened = openDevice(path[0]);
    ASSERT_TRUE(opened.handle);
    // Starts at 2 because the open above was the first connection. After the loop 20 have been
    // opened and 19 closed, and the last is still held.
    for (int round = 2; round <= Rounds; ++round) {
        SCOPED_TRACE(round);
        opened.handle.reset();
        opened = openDevice(path[0]);
        ASSERT_TRUE(opened.handle) << "reopen failed with " << opened.error;
        ASSERT_TRUE(writeBlock(opened.handle.get(), versionQuery()).ok);
        ASSERT_EQ(readBlock(opened.handle.get(), 8).data.size(), 8u);
    }
    // A free instance is there even while one is held.
    auto second = openDevice(path[0]);
    EXPECT_TRUE(second.handle) << "a second open failed with " << second.error;
    // Quitting cuts pending connections short, so each close is awaited.
    second.handle.reset();
    // Connections are numbered in the order they were opened. The extra one is number 21 and is
    // closed first, then number 20, and the waits follow that order.
    ASSERT_TRUE(sim_->waitForEvent("closed " + std::to_string(Rounds + 1)));
    opened.handle.reset();
    ASSERT_TRUE(sim_->waitForEvent("closed " + std::to_string(Rounds)));
    EXPECT_EQ(sim_->stop(), 0u);
    const auto events = sim_->events();
    sim_.reset();
    // 21 connections in all, each with one number for its opening and its closing. Number 22 must
    // not exist: it would mean a connection that no host made.
    for (int n = 1; n <= Rounds + 1; ++n) {
        EXPECT_TRUE(contains(events, "opened " + std::to_string(n))) << n;
        EXPECT_TRUE(contains(events, "closed " + std::to_string(n))) << n;
    }
    EXPECT_FALSE(contains(events, "opened " + std::to_string(Rounds + 2)));
}

TEST_F(SimulatedAdaptorTest, HandlesClosedBeforeTheSimulatorListensStillCountAndLoseNoInstance) {
    // Opening and closing at once often beats the listener to its instance; each
    // such host is still a connection, and its instance must come back. A burst
    // may briefly find every instance taken, as with any pipe server, but never
    // for long.
    start();
    constexpr int Bursts = 40;
    const auto path = interfacePaths();
    ASSERT_EQ(path.size(), 1u);
    // Tries again only when the pipe is busy, up to 100 times with 20 ms between, about 2 s. Any
    // other error is returned at once.
    const auto openWhenFree = [&] {
        Opened opened = openDevice(path[0]);
        for (int wait = 0; !opened.handle && opened.error == ERROR_PIPE_BUSY && wait < 100;
             ++wait) {
            Sleep(20);
            opened = openDevice(path[0]);
        }
        return opened;
    };
    for (int n = 1; n <= Bursts; ++n) {
        SCOPED_TRACE(n);
        // The result is a temporary, so its handle is closed as soon as the check is done, without
        // a byte having been sent.
        ASSERT_TRUE(openWhenFree().handle) << "an instance was lost";
    }
    auto last = openWhenFree();
    ASSERT_TRUE(last.handle) << "an instance was lost: " << last.error;
    ASSERT_TRUE(writeBlock(last.handle.get(), versionQuery()).ok);
    EXPECT_EQ(readBlock(last.handle.get(), 8).data.size(), 8u);
    // The 40 short connections and the last one make 41, a number that is reached only if none of
    // the short ones was missed.
    EXPECT_TRUE(sim_->waitForEvent("opened " + std::to_string(Bursts + 1)))
        << "a connection went unseen";
}

// One fault and what the host should notice: whether the read succeeds, how many bytes it gets,
// how many interfaces are listed afterwards, and the event that the simulator reports.
struct FaultRow {
    const char* fault;
    bool readSucceeds;
    DWORD readCount;
    std::size_t interfacesAfter;
    const char* event;
};

TEST_F(SimulatedAdaptorTest, FaultsAsTheHostSeesThem) {
    // A short reply is still a successful read, with 7 of the 8 bytes. After a hang-up the
    // interface stays listed; after an unplug it is gone. The last row counts packets of the code
    // A59C only; the version query is the first of them and also the first packet overall, so the
    // event is the same as in the first row.
    const FaultRow rows[] = {
        {"short@1", true, 7, 1, "fault short at packet 1"},
        {"hang-up@1", false, 0, 1, "fault hang-up at packet 1"},
        // The old name of the same mode: the same fault, the event by its new name.
        {"silent@1", false, 0, 1, "fault hang-up at packet 1"},
        {"unplug@1", false, 0, 0, "fault unplug at packet 1"},
        {"short@A59C:1", true, 7, 1, "fault short at packet 1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        // A new simulator for each row, because faults are set at the start. The row before has
        // stopped its own by now.
        start(simulatorWith([&](auto& o) { o.faults = {row.fault}; }));
        auto device = openTheAdaptor();
        ASSERT_TRUE(device);
        ASSERT_TRUE(writeBlock(device.get(), versionQuery()).ok);
        const auto reply = readBlock(device.get(), 8);
        EXPECT_EQ(reply.ok, row.readSucceeds) << reply.error;
        EXPECT_EQ(reply.count, row.readCount);
        EXPECT_EQ(interfacePaths().size(), row.interfacesAfter);
        EXPECT_TRUE(sim_->waitForEvent(row.event));
        device.reset();
        EXPECT_EQ(sim_->stop(), 0u);
        sim_.reset();
    }
}

// The fault is set for the second packet of code 2055 and has to wait until that packet's page has
// arrived, since the reply it shortens comes after the page.
TEST_F(SimulatedAdaptorTest, FaultOnTheNthPacketOfACodeComesAfterItsPageData) {
    start(simulatorWith([](auto& o) { o.faults = {"short@2055:2"}; }));
    auto device = openTheAdaptor();
    ASSERT_TRUE(device);
    ASSERT_TRUE(writeBlock(device.get(), packet(kBeginSession)).ok);
    EXPECT_EQ(readBlock(device.get(), 3).count, 3u);
    // The first page gets its full 3-byte reply, the second only 2 bytes.
    for (std::uint32_t k = 0; k < 2; ++k) {
        ASSERT_TRUE(writeBlock(device.get(), packet(kWritePage, kFirmwareBase + k * kPageSize)).ok);
        ASSERT_TRUE(writeBlock(device.get(), Bytes(kPageSize, 0xFF)).ok);
        EXPECT_EQ(readBlock(device.get(), 3).count, k == 0 ? 3u : 2u);
    }
    // Begin-session is packet 1 and the two page writes are 2 and 3. The page data is not counted
    // as a packet.
    EXPECT_TRUE(sim_->waitForEvent("fault short at packet 3"));
}

// Plays a complete upgrade and checks three results: no step was rejected, the flash holds the
// image, and the log matches the steps one for one.
TEST_F(SimulatedAdaptorTest, FlashOutHoldsWhatAWholeUpgradeProgrammed) {
    start();
    auto device = openTheAdaptor();
    ASSERT_TRUE(device);
    Bytes image(kPageSize * kProgrammedPages);
    for (std::size_t i = 0; i < image.size(); ++i) {
        // The first term alone repeats every 256 bytes, which would make all blocks of 512 bytes
        // equal. The second adds the block's number: byte 0 is 0 and byte 512 is 1. Blocks written
        // in the wrong order therefore show up.
        image[i] = static_cast<std::uint8_t>((i * 29) ^ (i >> 9));
    }
    const std::vector<WireStep> steps = upgradeSteps(image);
    // The steps are taken strictly in order, each reply read before the next write. '>' is a write
    // by the host; anything else is a reply of step.size bytes.
    for (const WireStep& step : steps) {
        if (step.direction == '>') {
            ASSERT_TRUE(writeBlock(device.get(), step.bytes).ok);
        } else {
            ASSERT_EQ(readBlock(device.get(), step.size).count, step.size);
        }
    }
    device.reset();

    // The closing end-session packet has no reply; the close shows it was taken.
    ASSERT_TRUE(sim_->waitForEvent("closed 1"));
    EXPECT_EQ(sim_->stop(), 0u);
    const auto events = sim_->events();
    EXPECT_FALSE(std::any_of(events.begin(), events.end(),
                             [](const std::string& e) { return e.rfind("reject", 0) == 0; }));
    // Compared as an optional, so a missing flash file fails here as well.
    EXPECT_EQ(sim_->flashOut(), std::optional<Bytes>(image));
    // The log holds the run as it went, each reply the acknowledgement of its command.
    std::vector<LogEntry> expected;
    // A reply step gives only its size, so the expected bytes are taken from the acknowledgement
    // of its command.
    for (const WireStep& step : steps) {
        expected.push_back(
            {step.direction, step.direction == '>' ? step.bytes : ackBytes(step.command), ""});
    }
    // The sizes are compared separately, so a failure tells a missing entry from a wrong one.
    const auto logged = wireEntries(*sim_);
    EXPECT_EQ(logged.size(), expected.size());
    EXPECT_TRUE(logged == expected) << "the log differs from the run";
    sim_.reset();
}

// Lives in the test and is reached from the window procedure through the window's user data.
struct DeviceChangeCount {
    int count = 0;
};

LRESULT CALLBACK countingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE && wParam == DBT_DEVNODES_CHANGED) {
        // Still null for messages that arrive before the test has stored the pointer, for instance
        // during the window's creation.
        auto* seen = reinterpret_cast<DeviceChangeCount*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (seen != nullptr) {
            ++seen->count;
        }
        return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Pumps this thread's messages until `seen` reaches `count` or 10 s pass.
bool pumpUntil(const DeviceChangeCount& seen, int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.count < count && std::chrono::steady_clock::now() < deadline) {
        MSG message;
        // PeekMessageA also delivers messages sent by other threads, by calling the window
        // procedure directly, so the count can rise without DispatchMessageA being reached.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&message);
        }
        // Sleeps until a message comes in, 50 ms at most, so that the deadline is checked even
        // when nothing arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return seen.count >= count;
}

// Windows sends broadcasts to top-level windows and not to message-only ones, so the listener is
// an ordinary window, though it is not shown.
TEST_F(SimulatedAdaptorTest, DeviceChangeReachesATopLevelWindow) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = countingWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "QdxSimTestListener";
    RegisterClassA(&windowClass);
    // Declared before the window, so it outlives it: messages during the window's destruction
    // still find a valid counter.
    DeviceChangeCount seen;
    const qdx::win::unique_hwnd listener(
        CreateWindowExA(0, windowClass.lpszClassName, "listener", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                        100, nullptr, nullptr, windowClass.hInstance, nullptr));
    ASSERT_TRUE(listener);
    const HWND window = listener.get();
    // Set before the simulator starts, so that no change it announces is missed.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&seen));

    start();
    sim_->send("unplug");
    // The counts add up over the test, so each wait asks for one more than the last: 1 after the
    // unplug, 2 after the plug, 3 after the plain broadcast.
    EXPECT_TRUE(pumpUntil(seen, 1));
    EXPECT_TRUE(sim_->waitForEvent("unplugged"));
    EXPECT_TRUE(interfacePaths().empty());
    sim_->send("plug");
    EXPECT_TRUE(pumpUntil(seen, 2));
    EXPECT_TRUE(sim_->waitForEvent("plugged"));
    sim_->send("broadcast");
    EXPECT_TRUE(pumpUntil(seen, 3));
}

TEST_F(SimulatedAdaptorTest, StaleEntriesOfAKilledSimulatorAreRemoved) {
    // Starts a simulator with two adaptors and kills it, so its two interface entries stay behind.
    // It has its own name, which keeps its files apart from this test's.
    auto leaveStaleEntries = [] {
        qdx::e2e::Simulator killed(simulatorWith([](auto& o) {
            o.secondVersion = "1285";
            o.name = L"sim-killed";
        }));
        killed.kill();
        // Nobody took the entries away: both interfaces are still listed.
        ASSERT_EQ(interfacePaths().size(), 2u);
    };

    leaveStaleEntries();
    start();
    const auto paths = interfacePaths();
    // One entry and not three: the new simulator has removed both stale ones before adding its
    // own.
    ASSERT_EQ(paths.size(), 1u);
    // Opening it shows that the remaining entry belongs to the running simulator, since a stale
    // one has nobody behind it.
    auto opened = openDevice(paths[0]);
    EXPECT_TRUE(opened.handle) << opened.error;
    opened.handle.reset();
    EXPECT_EQ(sim_->stop(), 0u);
    sim_.reset();
    EXPECT_TRUE(interfacePaths().empty());

    // The same leftovers again, this time removed by the cleanup function with no simulator
    // running.
    leaveStaleEntries();
    EXPECT_NO_THROW(qdx::e2e::cleanupSimulatorRegistry());
    EXPECT_TRUE(interfacePaths().empty());
}

} // namespace

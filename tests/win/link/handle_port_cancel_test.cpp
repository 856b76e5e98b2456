// The port's waits with a driver that misbehaves on demand: every way a transfer
// can end, and a driver that keeps a cancelled transfer for good.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "handle_port.h"
#include "unique_any.h"

namespace {

// Runs the port against a driver whose answers are scripted, so each way a transfer can end is
// reached without a device or real waiting. A test sets the start, the wait answers and the final
// status, then calls read or write; the port calls back into the driver, which records the waits,
// the cancels and the memory it was lent. Bytes land when a transfer starts as Done or MoreData,
// or at a wait answered with WAIT_OBJECT_0. Each test declares the driver before the port, so the
// driver is destroyed last.
enum class Start { Done, MoreData, Pending };

// A driver scripted per transfer. Waits answer at once from `waitAnswers`; the
// transfer ends (its bytes land in the port's block) on the first WAIT_OBJECT_0.
class ScriptedDriver final : public qdx::win::OverlappedIo {
  public:
    Start start = Start::Done;
    // Taken from the front, one per wait. An empty queue answers WAIT_TIMEOUT, so a Pending start
    // with no answers makes both the wait for the limit and the wait after the cancel time out.
    std::deque<DWORD> waitAnswers;
    BOOL endOk = TRUE;
    DWORD endError = ERROR_SUCCESS;
    std::vector<std::uint8_t> delivered; // what a read receives, or a write reports taken

    // What the port did.
    std::vector<DWORD> waits;
    int starts = 0;
    int cancels = 0;
    // These point into what the port passed to the latest start. finishLate writes through them
    // after the port has stopped waiting.
    OVERLAPPED* io = nullptr;
    std::uint8_t* block = nullptr;
    DWORD blockSize = 0;
    std::vector<std::uint8_t> written;

    HANDLE createEvent() override {
        events_.emplace_back(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
        return events_.back().release();
    }
    BOOL writeFile(HANDLE, const void* data, DWORD size, OVERLAPPED* o) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        written.assign(bytes, bytes + size);
        // The cast lets reads and writes share begin; with reading false, finish stores nothing
        // through the pointer.
        return begin(const_cast<std::uint8_t*>(bytes), size, o, false);
    }
    BOOL readFile(HANDLE, void* data, DWORD size, OVERLAPPED* o) override {
        return begin(static_cast<std::uint8_t*>(data), size, o, true);
    }
    DWORD waitForSingleObject(HANDLE, DWORD milliseconds) override {
        waits.push_back(milliseconds);
        const DWORD answer = waitAnswers.empty() ? WAIT_TIMEOUT : waitAnswers.front();
        if (!waitAnswers.empty()) {
            waitAnswers.pop_front();
        }
        // The transfer must have ended before the answer goes back, because a result asked for
        // after this wait is refused while ended_ is false.
        if (answer == WAIT_OBJECT_0) {
            finish();
        }
        return answer;
    }
    // Counts the request but does not end the transfer. The next wait answer decides that:
    // WAIT_OBJECT_0 ends it, WAIT_TIMEOUT leaves it with the driver.
    BOOL cancelIoEx(HANDLE, OVERLAPPED*) override {
        ++cancels;
        return TRUE;
    }
    BOOL getOverlappedResult(HANDLE, OVERLAPPED*, DWORD* moved, BOOL) override {
        // A result asked for too early fails with ERROR_IO_INCOMPLETE, as in Win32, so a port that
        // skipped a successful wait would not get a byte count.
        if (!ended_) {
            ::SetLastError(ERROR_IO_INCOMPLETE);
            return FALSE;
        }
        *moved = static_cast<DWORD>(delivered.size());
        ::SetLastError(endError);
        return endOk;
    }

    // The driver ends the transfer it kept, long after the port gave it up.
    void finishLate() {
        // Fills the whole block with a value other than Untouched, then signals the event. The
        // block, the OVERLAPPED and its event must all still exist, although the read returned
        // long before.
        std::memset(block, 0xAA, blockSize);
        io->InternalHigh = blockSize;
        ::SetEvent(io->hEvent);
    }

  private:
    BOOL begin(std::uint8_t* data, DWORD size, OVERLAPPED* o, bool reading) {
        ++starts;
        io = o;
        block = data;
        blockSize = size;
        reading_ = reading;
        // Cleared for each start, so the end of an earlier transfer cannot pass for the end of
        // this one.
        ended_ = false;
        // A pending start returns before finish: nothing is in the block yet, and the wait answers
        // decide whether anything ever is.
        if (start == Start::Pending) {
            ::SetLastError(ERROR_IO_PENDING);
            return FALSE;
        }
        finish();
        if (start == Start::MoreData) {
            ::SetLastError(ERROR_MORE_DATA);
            return FALSE;
        }
        return TRUE;
    }
    void finish() {
        if (reading_) {
            // The length comes from the script, not from blockSize, so a row must not deliver more
            // bytes than its read asks for.
            std::copy(delivered.begin(), delivered.end(), block);
        }
        io->InternalHigh = delivered.size();
        ended_ = true;
    }

    bool reading_ = false;
    bool ended_ = false;
    std::vector<qdx::win::unique_handle> events_;
};

constexpr DWORD Limit = qdx::TransferLimitMs;
constexpr DWORD Grace = qdx::win::CancelGraceMs;
// Differs from every byte of Ack and from the 0xAA of finishLate, so a stray store into the
// caller's buffer shows.
constexpr std::uint8_t Untouched = 0xEE;

// The rows fill this by position, so the order of the fields is part of the table: first the
// script, then the expected outcome.
struct EndingRow {
    const char* name;
    Start start;
    std::vector<DWORD> waitAnswers;
    BOOL endOk;
    DWORD endError;
    std::vector<std::uint8_t> delivered;
    // Expected.
    qdx::IoResult result;
    std::vector<DWORD> waits;
    int cancels;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of a byte dump.
void PrintTo(const EndingRow& row, std::ostream* os) {
    *os << row.name;
}

const std::vector<std::uint8_t> Ack = {0x06, 0x55, 0xAA};

class TransferEnding : public ::testing::TestWithParam<EndingRow> {};

TEST_P(TransferEnding, ReportsWhatMovedAndHandsOverOnlyEndedBytes) {
    const EndingRow& row = GetParam();
    ScriptedDriver driver;
    driver.start = row.start;
    driver.waitAnswers.assign(row.waitAnswers.begin(), row.waitAnswers.end());
    driver.endOk = row.endOk;
    driver.endError = row.endError;
    driver.delivered = row.delivered;
    // The handle value is a mere placeholder, since the scripted driver ignores the handles passed
    // to it.
    qdx::win::HandlePort port(reinterpret_cast<HANDLE>(1), driver);

    std::uint8_t reply[3] = {Untouched, Untouched, Untouched};
    const qdx::IoResult r = port.read(reply, sizeof reply);

    EXPECT_EQ(r.ok, row.result.ok);
    EXPECT_EQ(r.moved, row.result.moved);
    EXPECT_EQ(r.timedOut, row.result.timedOut);
    EXPECT_EQ(r.lost, row.result.lost);
    EXPECT_EQ(port.lost(), row.result.lost);
    EXPECT_EQ(r.complete(sizeof reply), row.result.complete(sizeof reply));
    // The limit and the grace are the only waits, whatever the driver does.
    EXPECT_EQ(driver.waits, row.waits);
    EXPECT_EQ(driver.cancels, row.cancels);
    // The driver wrote the port's own block, never the caller's buffer.
    EXPECT_NE(driver.block, reply);
    std::vector<std::uint8_t> expected(sizeof reply, Untouched);
    // Builds the buffer the caller should see: the moved bytes first, Untouched after them. The
    // longer replies give ok false but moved 3, so Ack is expected in full; the cancelled read
    // moved 0, so three times 0xEE is expected. A lost transfer hands over nothing.
    if (!r.lost) {
        std::copy_n(row.delivered.begin(), std::min(r.moved, expected.size()), expected.begin());
    }
    EXPECT_EQ(std::vector<std::uint8_t>(reply, reply + sizeof reply), expected);
}

INSTANTIATE_TEST_SUITE_P(
    HandlePortCancel, TransferEnding,
    ::testing::Values(
        EndingRow{"clean", Start::Done, {}, TRUE, ERROR_SUCCESS, Ack, {true, 3}, {}, 0},
        EndingRow{"within the limit",
                  Start::Pending,
                  {WAIT_OBJECT_0},
                  TRUE,
                  ERROR_SUCCESS,
                  Ack,
                  {true, 3},
                  {Limit},
                  0},
        // A reply longer than asked for is not whole, though the asked bytes arrived.
        EndingRow{"longer reply at once",
                  Start::MoreData,
                  {},
                  FALSE,
                  ERROR_MORE_DATA,
                  Ack,
                  {false, 3},
                  {},
                  0},
        EndingRow{"longer reply after a wait",
                  Start::Pending,
                  {WAIT_OBJECT_0},
                  FALSE,
                  ERROR_MORE_DATA,
                  Ack,
                  {false, 3},
                  {Limit},
                  0},
        EndingRow{"cancelled at the limit",
                  Start::Pending,
                  {WAIT_TIMEOUT, WAIT_OBJECT_0},
                  FALSE,
                  ERROR_OPERATION_ABORTED,
                  {},
                  {false, 0, true},
                  {Limit, Grace},
                  1},
        EndingRow{"ended as the limit ran out",
                  Start::Pending,
                  {WAIT_TIMEOUT, WAIT_OBJECT_0},
                  TRUE,
                  ERROR_SUCCESS,
                  Ack,
                  {true, 3},
                  {Limit, Grace},
                  1},
        EndingRow{"cancellation never completes",
                  Start::Pending,
                  {WAIT_TIMEOUT, WAIT_TIMEOUT},
                  FALSE,
                  ERROR_SUCCESS,
                  Ack,
                  {false, 0, true, true},
                  {Limit, Grace},
                  1},
        EndingRow{"wait fails after the cancel",
                  Start::Pending,
                  {WAIT_TIMEOUT, WAIT_FAILED},
                  FALSE,
                  ERROR_SUCCESS,
                  Ack,
                  {false, 0, true, true},
                  {Limit, Grace},
                  1}),
    [](const ::testing::TestParamInfo<EndingRow>& info) {
        // GoogleTest accepts letters, digits and underscores in these names, so "within the limit"
        // becomes within_the_limit. Two rows with the same name would clash.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(HandlePortCancel, AKeptTransferNeverReachesTheCallerAndEndsThePort) {
    ScriptedDriver driver;
    driver.start = Start::Pending;
    qdx::win::HandlePort port(reinterpret_cast<HANDLE>(1), driver);
    std::uint8_t reply[3] = {Untouched, Untouched, Untouched};
    const qdx::IoResult kept = port.read(reply, sizeof reply);
    // The rest relies on the port having given up while the driver still holds the block, so the
    // test stops here otherwise.
    ASSERT_TRUE(kept.lost);
    ASSERT_EQ(driver.waits, (std::vector<DWORD>{Limit, Grace}));

    // The driver ends it later: into the port's block, which is still there.
    driver.finishLate();
    // A zero timeout only looks at the event. Success means that the OVERLAPPED and the event were
    // kept after the read had returned.
    ASSERT_EQ(::WaitForSingleObject(driver.io->hEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(driver.block[0], 0xAA);
    EXPECT_EQ(std::vector<std::uint8_t>(reply, reply + 3), std::vector<std::uint8_t>(3, Untouched));

    // Nothing more goes over the handle, and the kept block is never lent again.
    const std::uint8_t packet[10] = {0x9C, 0xA5};
    const qdx::IoResult w = port.write(packet, sizeof packet);
    const qdx::IoResult r = port.read(reply, sizeof reply);
    EXPECT_TRUE(w.lost);
    EXPECT_FALSE(w.complete(sizeof packet));
    EXPECT_TRUE(r.lost);
    // Still the one start of the first read: the later write and read were refused before they
    // reached the driver.
    EXPECT_EQ(driver.starts, 1);
    EXPECT_EQ(reply[0], Untouched);
}

TEST(HandlePortCancel, AWriteSendsACopyOfTheCallersBytes) {
    ScriptedDriver driver;
    // For a write only the length counts: the driver reports 10 bytes taken, which makes the
    // 10-byte write complete.
    driver.delivered.resize(10);
    qdx::win::HandlePort port(reinterpret_cast<HANDLE>(1), driver);
    const std::uint8_t packet[10] = {0x9C, 0xA5, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(port.write(packet, sizeof packet).complete(sizeof packet));
    EXPECT_NE(driver.block, packet);
    EXPECT_EQ(driver.written, std::vector<std::uint8_t>(packet, packet + sizeof packet));

    // A second transfer reuses the block of one that ended.
    std::uint8_t* const first = driver.block;
    EXPECT_TRUE(port.write(packet, sizeof packet).complete(sizeof packet));
    EXPECT_EQ(driver.block, first);
}

TEST(HandlePortCancel, AKeptWriteIsReportedLost) {
    ScriptedDriver driver;
    driver.start = Start::Pending;
    qdx::win::HandlePort port(reinterpret_cast<HANDLE>(1), driver);
    // No wait answers are scripted, so both waits time out and the write takes the same path as a
    // kept read.
    const std::vector<std::uint8_t> page(512, 0x5A);
    const qdx::IoResult w = port.write(page.data(), page.size());
    EXPECT_TRUE(w.lost);
    EXPECT_TRUE(w.timedOut);
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(driver.waits, (std::vector<DWORD>{Limit, Grace}));
    EXPECT_EQ(driver.cancels, 1);
}

} // namespace

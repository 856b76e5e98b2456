// The port over a handle: one call each way, and the truth about what moved.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "handle_port.h"
#include "unique_any.h"

namespace {

// Moves real bytes through the port over two kinds of pipe. The first fixture uses an anonymous
// pipe with a port on either end; the second uses a named pipe whose client end is opened for
// overlapped I/O, while the test plays the adaptor on the server end. Everything runs on one
// thread, so data must fit in the pipe's buffer before the other side reads it. The fixtures own
// the handles and the ports get raw copies. The two tests that reach the time limit really wait
// for it.
class HandlePortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The requested 4096 bytes hold the largest block used here, 512 bytes, so a write returns
        // before the same thread gets round to reading.
        ASSERT_TRUE(::CreatePipe(readEnd.put(), writeEnd.put(), nullptr, 4096));
    }

    qdx::win::unique_handle readEnd;
    qdx::win::unique_handle writeEnd;
};

TEST_F(HandlePortTest, WriteAndReadMoveWholeBlocks) {
    std::vector<std::uint8_t> packet = {0x55, 0x20, 0x00, 0xE2, 0, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> page(512);
    for (std::size_t i = 0; i < page.size(); ++i) {
        // The cast wraps at 256: index 36 gives 252 and index 37 gives 259, stored as 3.
        // Neighbouring bytes differ, so shifted or repeated data does not compare equal.
        page[i] = static_cast<std::uint8_t>(i * 7);
    }
    qdx::win::HandlePort out(writeEnd.get());
    qdx::win::HandlePort in(readEnd.get());

    for (const std::vector<std::uint8_t>* block : {&packet, &page}) {
        const qdx::IoResult w = out.write(block->data(), block->size());
        EXPECT_TRUE(w.ok);
        EXPECT_EQ(w.moved, block->size());
        std::vector<std::uint8_t> got(block->size());
        const qdx::IoResult r = in.read(got.data(), got.size());
        EXPECT_TRUE(r.complete(block->size()));
        EXPECT_EQ(got, *block);
    }
}

TEST_F(HandlePortTest, ShortReadReportsOnlyTheBytesThatCame) {
    const std::uint8_t ack[3] = {0x06, 0x55, 0xAA};
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(writeEnd.get(), ack, sizeof ack, &written, nullptr));
    std::uint8_t reply[8] = {};
    const qdx::IoResult r = qdx::win::HandlePort(readEnd.get()).read(reply, sizeof reply);
    // Three bytes are waiting and eight are asked for. A pipe read returns what is there, so the
    // call succeeds with moved 3, and complete(8) is what tells the caller that the reply is
    // short.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.moved, 3u);
    EXPECT_FALSE(r.complete(8));
    EXPECT_EQ(reply[2], 0xAA);
}

TEST_F(HandlePortTest, FailuresAreReportedNotHidden) {
    // With the last write handle closed and the pipe empty, the read fails at once instead of
    // blocking.
    writeEnd.reset(); // the other side is gone
    std::uint8_t reply[8] = {};
    const qdx::IoResult broken = qdx::win::HandlePort(readEnd.get()).read(reply, sizeof reply);
    EXPECT_FALSE(broken.ok);
    EXPECT_EQ(broken.moved, 0u);

    const std::uint8_t packet[10] = {0x9C, 0xA5};
    qdx::win::HandlePort none(nullptr);
    const qdx::IoResult w = none.write(packet, sizeof packet);
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.moved, 0u);
    const qdx::IoResult r = none.read(reply, sizeof reply);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.moved, 0u);
}

// The adaptor's side of an overlapped device handle: a message-mode pipe whose
// client end is opened the way the link opens the adaptor.
class OverlappedHandlePortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running side by side from meeting on the same pipe
        // name.
        const std::string name =
            "\\\\.\\pipe\\qdx-handle-port-" + std::to_string(::GetCurrentProcessId());
        // The server end must exist before the client can open the name. It is opened without
        // FILE_FLAG_OVERLAPPED, so the test's own reads and writes on it are plain blocking calls.
        server.reset(::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX,
                                        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                        4096, 4096, 0, nullptr));
        ASSERT_TRUE(server);
        device.reset(::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr));
        ASSERT_TRUE(device);
    }

    void answer(const std::vector<std::uint8_t>& reply) {
        DWORD written = 0;
        // An ASSERT in a helper leaves only the helper; the calling test goes on after a failure
        // here.
        ASSERT_TRUE(::WriteFile(server.get(), reply.data(), static_cast<DWORD>(reply.size()),
                                &written, nullptr));
    }

    qdx::win::unique_hfile server;
    qdx::win::unique_hfile device;
};

TEST_F(OverlappedHandlePortTest, WholeExchangesAndShortRepliesAsOnASynchronousHandle) {
    qdx::win::HandlePort port(device.get());
    const std::vector<std::uint8_t> packet = {0x9C, 0xA5, 0, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_TRUE(port.write(packet.data(), packet.size()).complete(packet.size()));
    std::vector<std::uint8_t> got(16);
    DWORD read = 0;
    ASSERT_TRUE(
        ::ReadFile(server.get(), got.data(), static_cast<DWORD>(got.size()), &read, nullptr));
    // The buffer has room for 16 bytes and the packet has 10, so it is cut to the count read
    // before the comparison, which then also checks the length.
    got.resize(read);
    EXPECT_EQ(got, packet);

    const std::vector<std::uint8_t> version = {0x06, 0x9C, 0xA5, 0x51, 0x44, 0x58, 0x2C, 0x81};
    answer(version);
    std::uint8_t reply[8] = {};
    const qdx::IoResult whole = port.read(reply, sizeof reply);
    EXPECT_TRUE(whole.complete(8));
    EXPECT_FALSE(whole.timedOut);
    EXPECT_EQ(std::vector<std::uint8_t>(reply, reply + 8), version);

    answer({0x06, 0x55});
    // Two of three bytes arrive. The read ends with them instead of waiting for the third until
    // the limit, hence ok without a timeout.
    const qdx::IoResult shortReply = port.read(reply, 3);
    EXPECT_TRUE(shortReply.ok);
    EXPECT_EQ(shortReply.moved, 2u);
    EXPECT_FALSE(shortReply.timedOut);
}

TEST_F(OverlappedHandlePortTest,
       AnAdaptorThatStopsAnsweringEndsTheReadAtTheLimitAndLeavesTheBufferAlone) {
    qdx::win::HandlePort port(device.get());
    std::uint8_t reply[3] = {0xEE, 0xEE, 0xEE};
    const auto start = std::chrono::steady_clock::now();
    const qdx::IoResult unanswered = port.read(reply, sizeof reply);
    const auto waited = std::chrono::steady_clock::now() - start;

    EXPECT_FALSE(unanswered.ok);
    EXPECT_TRUE(unanswered.timedOut);
    EXPECT_FALSE(unanswered.lost);
    EXPECT_EQ(unanswered.moved, 0u);
    EXPECT_FALSE(unanswered.complete(3));
    // The lower bound allows 100 ms for clock differences; the upper one leaves 2 s for the
    // cancellation and a busy machine.
    EXPECT_GE(waited, std::chrono::milliseconds(qdx::TransferLimitMs - 100));
    EXPECT_LT(waited, std::chrono::milliseconds(qdx::TransferLimitMs + 2000));

    // The cancelled read has ended: a late answer is not lost, the next read takes
    // it, and once it has, it is known not to have landed in the old buffer.
    answer({0x06, 0x55, 0xAA});
    std::uint8_t next[3] = {};
    EXPECT_TRUE(port.read(next, sizeof next).complete(3));
    EXPECT_EQ(next[2], 0xAA);
    EXPECT_EQ(reply[0], 0xEE);
}

TEST_F(OverlappedHandlePortTest, AnAdaptorThatTakesNoMoreEndsTheWriteAtTheLimit) {
    qdx::win::HandlePort port(device.get());
    const std::vector<std::uint8_t> page(512, 0xFF);
    // The adaptor reads nothing: once the pipe is full a page write waits.
    qdx::IoResult last;
    int pages = 0;
    auto start = std::chrono::steady_clock::now();
    // The cap of 256 pages, 128 KiB against the 4096 bytes requested for the pipe, keeps the loop
    // finite should no write ever stall.
    for (; pages < 256; ++pages) {
        // Restarted for each page, so the time measured after the loop covers the stalled write
        // alone and not the quick ones before it.
        start = std::chrono::steady_clock::now();
        last = port.write(page.data(), page.size());
        if (!last.complete(page.size())) {
            break;
        }
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    // Tells a stalled write from a loop that ran to its cap, where last would hold a completed
    // write.
    ASSERT_LT(pages, 256) << "every write went through: the pipe never filled";
    EXPECT_TRUE(last.timedOut);
    EXPECT_FALSE(last.ok);
    EXPECT_GE(waited, std::chrono::milliseconds(qdx::TransferLimitMs - 100));
    EXPECT_LT(waited, std::chrono::milliseconds(qdx::TransferLimitMs + 2000));
}

} // namespace

// The port over a handle: one call each way, and the truth about what moved.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "handle_port.h"
#include "unique_any.h"

namespace {

class HandlePortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(::CreatePipe(readEnd.put(), writeEnd.put(), nullptr, 4096));
    }

    qdx::win::unique_handle readEnd;
    qdx::win::unique_handle writeEnd;
};

TEST_F(HandlePortTest, WriteAndReadMoveWholeBlocks) {
    std::vector<std::uint8_t> packet = {0x55, 0x20, 0x00, 0xE2, 0, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> page(512);
    for (std::size_t i = 0; i < page.size(); ++i) {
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
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.moved, 3u);
    EXPECT_FALSE(r.complete(8));
    EXPECT_EQ(reply[2], 0xAA);
}

TEST_F(HandlePortTest, FailuresAreReportedNotHidden) {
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

} // namespace

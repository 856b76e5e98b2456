/*
 * Pins down the ten-byte command packet and the way it is sent. The packet tests run fixed rows
 * through encodePacket and decodePacket and check the reply size of each command code. The
 * sendCommand tests use an in-memory adaptor that records transfers and can be given a write
 * result, so both the bytes sent and the handling of a bad result can be seen without a device.
 */
#include "in_memory_adaptor.h"
#include "port.h"
#include "protocol.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using qdx::test::Direction;
using qdx::test::InMemoryAdaptor;
using qdx::test::Transfer;

// The wire bytes are the 16-bit code, the 32-bit address, both low byte first, then four single
// bytes. 0xE200 therefore travels as 00 E2 00 00.
struct PacketRow {
    const char* name;
    qdx::CommandPacket packet;
    std::vector<std::uint8_t> wire;
};

// The rows of the protocol's byte table, and one that shows the byte order of
// every field.
const PacketRow kPacketTable[] = {
    {"query version", {0xA59C, 0, 1, 0, 0, 0}, {0x9C, 0xA5, 0, 0, 0, 0, 0x01, 0, 0, 0}},
    {"begin session", {0xAA55, 0, 0, 0, 0, 0}, {0x55, 0xAA, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"write page E200", {0x2055, 0xE200, 0, 0, 0, 0}, {0x55, 0x20, 0x00, 0xE2, 0, 0, 0, 0, 0, 0}},
    {"erase page F800", {0x4055, 0xF800, 0, 0, 0, 0}, {0x55, 0x40, 0x00, 0xF8, 0, 0, 0, 0, 0, 0}},
    {"end session", {0x8055, 0, 0, 0, 0, 0}, {0x55, 0x80, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"every field distinct",
     {0x1234, 0xA1B2C3D4, 0x11, 0x22, 0x33, 0x44},
     {0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 0x11, 0x22, 0x33, 0x44}},
};

// The decoder is fed the literal wire bytes and not the encoder's output, so a mistake made alike
// in both directions cannot cancel out.
TEST(CommandPacket, EncodesTheTableRowsAndDecodesThemBack) {
    for (const auto& row : kPacketTable) {
        SCOPED_TRACE(row.name);
        const auto bytes = qdx::encodePacket(row.packet);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), row.wire);
        const auto back = qdx::decodePacket(row.wire.data(), row.wire.size());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, row.packet);
    }
}

TEST(CommandPacket, DecodeRejectsEveryBlockThatIsNotTenBytes) {
    // As large as the largest size tried, so each length passed below stays within the buffer.
    const std::array<std::uint8_t, 512> block{0x55, 0x20, 0x00, 0xE2};
    for (const std::size_t size : {0u, 1u, 3u, 8u, 9u, 11u, 512u}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(qdx::decodePacket(block.data(), size).has_value());
    }
    // Ten is the right length, so here only the null pointer can cause the refusal.
    EXPECT_FALSE(qdx::decodePacket(nullptr, 10).has_value());
}

// A reply size of 0 does not mark an unknown code: 0x8055 is known and has no reply. Callers need
// isKnownCommand to tell the two apart.
TEST(CommandPacket, ReplySizeAndKnownCodes) {
    struct Row {
        std::uint16_t code;
        std::size_t reply;
        bool known;
    };
    const Row rows[] = {
        {0xA59C, 8, true},
        {0xAA55, 3, true},
        {0x2055, 3, true},
        {0x4055, 3, true},
        {0x8055, 0, true},
        // Byte-swapped and neighbouring codes are not commands.
        {0x55AA, 0, false},
        {0x9CA5, 0, false},
        {0x2056, 0, false},
        {0x0055, 0, false},
        {0x0000, 0, false},
        {0xFFFF, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(qdx::replySizeFor(row.code), row.reply);
        EXPECT_EQ(qdx::isKnownCommand(row.code), row.known);
    }
}

TEST(SendCommand, WritesOneTenBytePacketWithTheArgumentsInOrder) {
    InMemoryAdaptor adaptor;
    EXPECT_TRUE(qdx::sendCommand(adaptor, 0x4055, 0xF800, 0x01, 0x02, 0x03, 0x04));
    const std::vector<Transfer> expected = {
        {Direction::Write, 10, {0x55, 0x40, 0x00, 0xF8, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04}}};
    EXPECT_EQ(adaptor.transfers(), expected);
}

// Both parts of the result count: a failed call that claims ten bytes is refused, and so is a
// successful one that reports nine or eleven.
TEST(SendCommand, IsTrueOnlyWhenTheWriteReportsAllTenBytes) {
    struct Row {
        const char* name;
        qdx::IoResult result;
        bool expected;
    };
    const Row rows[] = {
        {"whole", {true, 10}, true},
        {"nine bytes", {true, 9}, false},
        {"nothing moved", {true, 0}, false},
        {"failed call", {false, 0}, false},
        {"failed call claiming ten", {false, 10}, false},
        {"more than asked", {true, 11}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new adaptor for each row keeps the injected result and the transfer counts from
        // carrying over.
        InMemoryAdaptor adaptor;
        adaptor.injectResult(Direction::Write, 1, row.result);
        EXPECT_EQ(qdx::sendCommand(adaptor, 0xAA55, 0, 0, 0, 0, 0), row.expected);
        // A short or failed write is neither repeated nor followed by a read; the caller just gets
        // false.
        EXPECT_EQ(adaptor.writeCount(), 1u);
        EXPECT_EQ(adaptor.readCount(), 0u);
    }
}

} // namespace

#include "protocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct PacketRow {
    const char* name;
    qdx::CommandPacket packet;
    std::vector<std::uint8_t> wire;
};

// The five rows of the protocol's byte table.
const PacketRow kPacketTable[] = {
    {"query version", {0xA59C, 0, 1, 0, 0, 0}, {0x9C, 0xA5, 0, 0, 0, 0, 0x01, 0, 0, 0}},
    {"begin session", {0xAA55, 0, 0, 0, 0, 0}, {0x55, 0xAA, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"write page E200", {0x2055, 0xE200, 0, 0, 0, 0}, {0x55, 0x20, 0x00, 0xE2, 0, 0, 0, 0, 0, 0}},
    {"erase page F800", {0x4055, 0xF800, 0, 0, 0, 0}, {0x55, 0x40, 0x00, 0xF8, 0, 0, 0, 0, 0, 0}},
    {"end session", {0x8055, 0, 0, 0, 0, 0}, {0x55, 0x80, 0, 0, 0, 0, 0, 0, 0, 0}},
};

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

} // namespace

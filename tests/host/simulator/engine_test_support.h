#pragma once
// Blocks as a host would write them.
#include "adaptor_engine.h"
#include "protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qdx::test {

using Block = std::vector<std::uint8_t>;

inline Block packet(std::uint16_t code, std::uint32_t address = 0, std::uint8_t arg1 = 0,
                    std::uint8_t arg2 = 0, std::uint8_t arg3 = 0, std::uint8_t arg4 = 0) {
    const auto bytes = qdx::encodePacket({code, address, arg1, arg2, arg3, arg4});
    return Block(bytes.begin(), bytes.end());
}

inline Block queryVersion() {
    return packet(qdx::cmdQueryVersion, 0, 1);
}

inline Block pageOf(std::uint8_t value) {
    return Block(qdx::PageSize, value);
}

// Sends every block and fails the test on any rejection.
inline void feedAccepted(qdx::sim::AdaptorEngine& engine, const std::vector<Block>& blocks) {
    for (const auto& block : blocks) {
        const auto response = engine.onHostWrite(block);
        ASSERT_FALSE(response.rejection.has_value()) << response.rejection->text;
    }
}

} // namespace qdx::test

#pragma once
// A command packet laid out by hand from the protocol's byte table, for tests that
// must not trust the program's own encoder: code and address little-endian, then
// the four argument bytes (only the version query's first one is ever non-zero).
#include <cstdint>
#include <vector>

namespace qdx::test {

inline std::vector<std::uint8_t> packetBytes(std::uint16_t code, std::uint32_t address = 0,
                                             std::uint8_t arg1 = 0) {
    return {static_cast<std::uint8_t>(code & 0xFF),
            static_cast<std::uint8_t>(code >> 8),
            static_cast<std::uint8_t>(address & 0xFF),
            static_cast<std::uint8_t>((address >> 8) & 0xFF),
            static_cast<std::uint8_t>((address >> 16) & 0xFF),
            static_cast<std::uint8_t>(address >> 24),
            arg1,
            0,
            0,
            0};
}

} // namespace qdx::test

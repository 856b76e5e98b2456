#pragma once
// The adaptor protocol as tests know it, written from its tables rather than taken
// from the program's own code: the command codes, the page layout, and a command
// packet laid out by hand (code and address little-endian, then the four argument
// bytes; only the version query's first one is ever non-zero).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qdx::test {

inline constexpr std::uint16_t kQueryVersion = 0xA59C;
inline constexpr std::uint16_t kBeginSession = 0xAA55;
inline constexpr std::uint16_t kWritePage = 0x2055;
inline constexpr std::uint16_t kErasePage = 0x4055;
inline constexpr std::uint16_t kEndSession = 0x8055;

inline constexpr std::size_t kPageSize = 512;
inline constexpr std::size_t kProgrammedPages = 13;
inline constexpr std::size_t kImageSize = 8192;
inline constexpr std::uint32_t kFirmwareBase = 0xE000;
inline constexpr int kTestSessions = 11;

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

// The one packet the program sends outside an upgrade: the version query.
inline std::vector<std::uint8_t> versionQueryPacket() {
    return packetBytes(kQueryVersion, 0, 1);
}

} // namespace qdx::test

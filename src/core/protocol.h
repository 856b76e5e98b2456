#pragma once
// The adaptor's command protocol: 10-byte packets, 512-byte page data, 3- and
// 8-byte replies. The fixed sizes are the only framing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace qdx {

enum CommandCode : std::uint16_t {
    cmdQueryVersion = 0xA59C,
    cmdBeginSession = 0xAA55,
    cmdWritePage = 0x2055,
    cmdErasePage = 0x4055,
    cmdEndSession = 0x8055,
};

inline constexpr std::size_t PacketSize = 10;
inline constexpr std::size_t AckReplySize = 3;
inline constexpr std::size_t VersionReplySize = 8;

struct CommandPacket {
    std::uint16_t Code = 0;
    std::uint32_t Address = 0;
    std::uint8_t Arg1 = 0;
    std::uint8_t Arg2 = 0;
    std::uint8_t Arg3 = 0;
    std::uint8_t Arg4 = 0;

    bool operator==(const CommandPacket&) const = default;
};

using PacketBytes = std::array<std::uint8_t, PacketSize>;
using AckReply = std::array<std::uint8_t, AckReplySize>;
using VersionReply = std::array<std::uint8_t, VersionReplySize>;

// Little-endian, no padding.
PacketBytes encodePacket(const CommandPacket& packet);

// The reverse, for the adaptor's side; nothing if the block is not exactly 10 bytes.
std::optional<CommandPacket> decodePacket(const std::uint8_t* data, std::size_t size);

// True for the five codes above.
bool isKnownCommand(std::uint16_t code);

// The reply size the host reads after this command's packet (after the page data
// for cmdWritePage); 0 when no reply follows.
std::size_t replySizeFor(std::uint16_t code);

} // namespace qdx

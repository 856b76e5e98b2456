/*
 * Converts command packets to and from their wire bytes by shifts, so the layout depends on
 * neither the host's byte order nor struct padding, and answers questions about a code from the
 * Commands table.
 */
#include "protocol.h"

namespace qdx {

PacketBytes encodePacket(const CommandPacket& p) {
    return PacketBytes{
        static_cast<std::uint8_t>(p.Code & 0xFF),
        static_cast<std::uint8_t>(p.Code >> 8),
        static_cast<std::uint8_t>(p.Address & 0xFF),
        static_cast<std::uint8_t>((p.Address >> 8) & 0xFF),
        static_cast<std::uint8_t>((p.Address >> 16) & 0xFF),
        static_cast<std::uint8_t>(p.Address >> 24),
        p.Arg1,
        p.Arg2,
        p.Arg3,
        p.Arg4,
    };
}

std::optional<CommandPacket> decodePacket(const std::uint8_t* d, std::size_t size) {
    if (d == nullptr || size != PacketSize) {
        return std::nullopt;
    }
    CommandPacket p;
    // Low byte first: 55 20 gives 0x55 | (0x20 << 8) = 0x2055, cmdWritePage.
    p.Code = static_cast<std::uint16_t>(d[0] | (d[1] << 8));
    // Each byte is widened before its shift, since an int shifted by 24 could reach the sign bit.
    p.Address = static_cast<std::uint32_t>(d[2]) | (static_cast<std::uint32_t>(d[3]) << 8) |
                (static_cast<std::uint32_t>(d[4]) << 16) | (static_cast<std::uint32_t>(d[5]) << 24);
    p.Arg1 = d[6];
    p.Arg2 = d[7];
    p.Arg3 = d[8];
    p.Arg4 = d[9];
    return p;
}

bool isKnownCommand(std::uint16_t code) {
    return findCommand(code) != nullptr;
}

// 0 covers both cmdEndSession, which has no reply, and an unknown code; isKnownCommand tells them
// apart.
std::size_t replySizeFor(std::uint16_t code) {
    const CommandInfo* info = findCommand(code);
    return info != nullptr ? info->replySize : 0;
}

} // namespace qdx

/*
 * Encodes packets and hands each to the port in one write; sendCommand reduces the result to a
 * bool, so timedOut and lost reach only sendPacket's callers.
 */
#include "port.h"

namespace qdx {

IoResult sendPacket(AdaptorPort& port, const CommandPacket& packet) {
    const PacketBytes bytes = encodePacket(packet);
    return port.write(bytes.data(), bytes.size());
}

bool sendCommand(AdaptorPort& port, std::uint16_t code, std::uint32_t address, std::uint8_t arg1,
                 std::uint8_t arg2, std::uint8_t arg3, std::uint8_t arg4) {
    return sendPacket(port, CommandPacket{code, address, arg1, arg2, arg3, arg4})
        .complete(PacketSize);
}

} // namespace qdx

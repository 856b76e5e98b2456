#pragma once
// The adaptor as the exchange code sees it: one call moves one block, and says
// truthfully how many bytes moved. The program puts a device handle behind it,
// the unit tests an in-memory adaptor.
#include "protocol.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qdx {

// Every write and read on the adaptor ends within this limit: far above any real
// reply time, short enough that an adaptor that stops answering never hangs the window.
inline constexpr unsigned TransferLimitMs = 5000;

struct IoResult {
    bool ok = false;       // the call itself succeeded
    std::size_t moved = 0; // bytes it reports moved
    bool timedOut = false; // it was cancelled after TransferLimitMs: the adaptor stopped answering
    // The driver did not give the cancelled transfer back: the adaptor can take no
    // further transfer until it is opened anew.
    bool lost = false;

    bool complete(std::size_t expected) const { return ok && moved == expected; }
};

class AdaptorPort {
  public:
    virtual ~AdaptorPort() = default;
    // Exactly one write or read per call: nothing is split or joined.
    virtual IoResult write(const std::uint8_t* data, std::size_t size) = 0;
    virtual IoResult read(std::uint8_t* data, std::size_t size) = 0;
};

// One packet, one 10-byte write.
IoResult sendPacket(AdaptorPort& port, const CommandPacket& packet);

// True when the write reports all 10 bytes moved.
bool sendCommand(AdaptorPort& port, std::uint16_t code, std::uint32_t address, std::uint8_t arg1,
                 std::uint8_t arg2, std::uint8_t arg3, std::uint8_t arg4);

} // namespace qdx

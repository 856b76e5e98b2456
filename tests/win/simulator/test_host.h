#pragma once
// A minimal host for the simulator: finds the adaptor's interfaces with SetupAPI
// and talks to a device path with plain synchronous file calls.
#include "unique_any.h"

#include <cstdint>
#include <string>
#include <vector>
#include "wire_bytes.h"

namespace qdx::test {

using Bytes = std::vector<std::uint8_t>;

// Device paths of the present interfaces of the adaptor's class, member 0 first.
std::vector<std::string> interfacePaths();

struct Opened {
    qdx::win::unique_hfile handle;
    DWORD error = 0;
};
Opened openDevice(const std::string& path);

struct Transfer {
    bool ok = false;
    DWORD count = 0;
    DWORD error = 0;
    Bytes data;
};
Transfer writeBlock(HANDLE device, const Bytes& bytes);
Transfer readBlock(HANDLE device, std::size_t size);

inline Bytes packet(std::uint16_t code, std::uint32_t address = 0, std::uint8_t arg1 = 0) {
    return qdx::test::packetBytes(code, address, arg1);
}
Bytes versionQuery();

} // namespace qdx::test

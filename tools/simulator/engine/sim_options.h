#pragma once
// The simulator's command line, parsed without any Windows call.
#include "fault_plan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qdx::sim {

struct SimOptions {
    std::string logPath;
    std::string flashOutPath;
    std::string flashInPath;
    std::uint16_t version = 0x2C81; // byte 6 is the high half, byte 7 the low half
    std::optional<std::uint16_t> secondVersion;
    bool busy = false;
    bool unplugged = false;
    unsigned replyDelayMs = 0;
    std::vector<FaultPlan> faults;
    std::optional<std::uint32_t> parentPid;
    bool cleanup = false;
};

struct OptionError {
    std::string message;
};

// `args` without the program name.
std::variant<SimOptions, OptionError> parseSimOptions(const std::vector<std::string>& args);

inline std::uint8_t versionByte6(std::uint16_t version) {
    return static_cast<std::uint8_t>(version >> 8);
}
inline std::uint8_t versionByte7(std::uint16_t version) {
    return static_cast<std::uint8_t>(version & 0xFF);
}

} // namespace qdx::sim

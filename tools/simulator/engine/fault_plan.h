#pragma once
// Planned misbehaviour: which packet gets an abnormal answer, and which.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qdx::sim {

enum class FaultMode {
    Short,   // the reply one byte short
    Silent,  // the connection closed instead of a reply
    NoReply, // no reply, connection kept
    Unplug,  // the adaptor disappears instead of replying
};

// MODE@N (the Nth 10-byte packet overall, from 1) or MODE@CODE:N (the Nth packet
// with that command code, 4 hex digits).
struct FaultPlan {
    FaultMode mode = FaultMode::Short;
    std::optional<std::uint16_t> code;
    std::uint64_t count = 0;

    bool operator==(const FaultPlan&) const = default;
};

std::optional<FaultPlan> parseFaultPlan(std::string_view text);

// "short", "silent", "noreply", "unplug": the names used on the command line.
std::string_view faultModeName(FaultMode mode);

// Four hex digits, nothing else.
std::optional<std::uint16_t> parseHex16(std::string_view text);

} // namespace qdx::sim

#pragma once
// Planned misbehaviour: which packet gets an abnormal answer, and which.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qdx::sim {

// The adaptor's faults, one word each. The in-memory adaptor
// (tests/host/core/in_memory_adaptor.h) and the adaptor fault table
// (tests/e2e/fault_matrix/adaptor_fault_table_test.cpp) use these words too.
//   short reply     the reply comes one byte short; the host's read ends at once
//                   with one byte missing.
//   hang up         no reply, the connection closed; the host's read fails at once.
//                   The adaptor stays plugged in and can be opened anew.
//   stop answering  no reply, the connection kept; the host's read waits until
//                   the program's own time limit (TransferLimitMs) cancels it.
//   unplug          no reply, the adaptor unplugged; the host's read fails at once
//                   and the adaptor is gone until plugged in again.
enum class FaultMode {
    ShortReply,    // command line "short"
    HangUp,        // "hang-up", also "silent"
    StopAnswering, // "stop-answering", also "noreply"
    Unplug,        // "unplug"
};

// MODE@N (the Nth 10-byte packet overall, from 1) or MODE@CODE:N (the Nth packet
// with that command code, 4 hex digits).
struct FaultPlan {
    FaultMode mode = FaultMode::ShortReply;
    std::optional<std::uint16_t> code;
    std::uint64_t count = 0;

    bool operator==(const FaultPlan&) const = default;
};

// Takes every name above, the old ones included.
std::optional<FaultPlan> parseFaultPlan(std::string_view text);

// "short", "hang-up", "stop-answering", "unplug": the name the command line takes
// and the "fault <mode> at packet N" event carries.
std::string_view faultModeName(FaultMode mode);

// Four hex digits, nothing else.
std::optional<std::uint16_t> parseHex16(std::string_view text);

} // namespace qdx::sim

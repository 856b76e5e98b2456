#pragma once
// Writes the lines of the simulator's traffic log; the tests read them with
// tests/common/traffic_log_reader.h. The format is read by tests and
// benchmarks, so it only ever grows by new line kinds.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qdx::sim {

inline constexpr std::string_view TrafficLogHeader = "# qdxsim traffic log 1";

// "9C A5 00": upper-case hex, one space between bytes.
std::string hexBytes(std::span<const std::uint8_t> bytes);

// "> ..." one host write, all its bytes.
std::string hostWriteLine(std::span<const std::uint8_t> bytes);
// "< ..." one reply written to the host.
std::string replyLine(std::span<const std::uint8_t> bytes);
// "! <reason>" an input that was rejected.
std::string rejectLine(std::string_view reason);
// "* <event>" connection, plug and fault events.
std::string eventLine(std::string_view event);

} // namespace qdx::sim

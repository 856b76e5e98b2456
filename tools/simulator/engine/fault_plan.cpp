/*
 * Parses the text of a planned fault and gives each fault mode its name. parseFaultPlan cuts the
 * text at '@' and then at an optional ':', and hands the pieces to parseMode, parseHex16 and
 * parsePositive. One piece that does not parse makes the whole text fail with nullopt, so no
 * half-filled plan gets out.
 */
#include "fault_plan.h"

#include <charconv>

namespace qdx::sim {

namespace {

// Compares against faultModeName, so the current spellings live in one place; a new mode must also
// join the list below to be parsed.
std::optional<FaultMode> parseMode(std::string_view text) {
    for (FaultMode mode :
         {FaultMode::ShortReply, FaultMode::HangUp, FaultMode::StopAnswering, FaultMode::Unplug}) {
        if (text == faultModeName(mode)) {
            return mode;
        }
    }
    // The names these modes had before: command lines written with them still work.
    if (text == "silent") {
        return FaultMode::HangUp;
    }
    if (text == "noreply") {
        return FaultMode::StopAnswering;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> parsePositive(std::string_view text) {
    std::uint64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Text after the digits ("3x"), a sign, an overflow of 64 bits and 0 are all refused; packets
    // count from 1.
    if (text.empty() || ec != std::errc() || ptr != end || value == 0) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::string_view faultModeName(FaultMode mode) {
    switch (mode) {
    case FaultMode::ShortReply:
        return "short";
    case FaultMode::HangUp:
        return "hang-up";
    case FaultMode::StopAnswering:
        return "stop-answering";
    case FaultMode::Unplug:
        return "unplug";
    }
    return "?";
}

std::optional<std::uint16_t> parseHex16(std::string_view text) {
    // Four digits always fit 16 bits, so overflow cannot occur; "0x2C" has the right length but
    // stops at the 'x' and fails.
    if (text.size() != 4) {
        return std::nullopt;
    }
    std::uint16_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<FaultPlan> parseFaultPlan(std::string_view text) {
    const auto at = text.find('@');
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const auto mode = parseMode(text.substr(0, at));
    if (!mode) {
        return std::nullopt;
    }
    FaultPlan plan;
    plan.mode = *mode;
    // "unplug@2C81:3" gives code 0x2C81 and count 3; "unplug@3" leaves the code empty.
    std::string_view where = text.substr(at + 1);
    const auto colon = where.find(':');
    if (colon != std::string_view::npos) {
        plan.code = parseHex16(where.substr(0, colon));
        if (!plan.code) {
            return std::nullopt;
        }
        where = where.substr(colon + 1);
    }
    const auto count = parsePositive(where);
    if (!count) {
        return std::nullopt;
    }
    plan.count = *count;
    return plan;
}

} // namespace qdx::sim

/*
 * Formats log lines as a kind character, a space and the content, without the line end, which the
 * caller has to add.
 */
#include "traffic_log_writer.h"

namespace qdx::sim {

namespace {

// An empty rest gives the kind character alone, with no trailing space.
std::string prefixed(char kind, std::string_view rest) {
    std::string line(1, kind);
    if (!rest.empty()) {
        line += ' ';
        line += rest;
    }
    return line;
}

} // namespace

std::string hexBytes(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    // Two digits and a separator per byte, one character more than needed: two bytes make "9C A5",
    // five characters of the six reserved.
    text.reserve(bytes.size() * 3);
    for (std::uint8_t byte : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

std::string hostWriteLine(std::span<const std::uint8_t> bytes) {
    return prefixed('>', hexBytes(bytes));
}

std::string replyLine(std::span<const std::uint8_t> bytes) {
    return prefixed('<', hexBytes(bytes));
}

std::string rejectLine(std::string_view reason) {
    return prefixed('!', reason);
}

std::string eventLine(std::string_view event) {
    return prefixed('*', event);
}

} // namespace qdx::sim

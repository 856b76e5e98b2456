#pragma once
// Reads the simulated adaptor's traffic log, which the simulator writes with
// tools/simulator/engine/traffic_log_writer.h: one entry a line after the
// header. "> " a host write and "< " a reply, each with its bytes in hex; "* " an
// event and "! " rejected input, each with its text.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qdx::test {

struct LogEntry {
    char kind = 0; // '>' host write, '<' reply, '*' event, '!' rejected input
    std::vector<std::uint8_t> bytes;
    std::string text; // for '*' and '!'

    bool isWire() const { return kind == '>' || kind == '<'; }
    bool operator==(const LogEntry&) const = default;
};

namespace detail {

inline int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

inline std::runtime_error malformed(std::size_t lineNumber, const std::string& what) {
    return std::runtime_error("traffic log line " + std::to_string(lineNumber) + ": " + what);
}

} // namespace detail

// The hex bytes of one wire line after its direction mark; throws
// std::runtime_error naming `lineNumber` on a malformed byte.
inline std::vector<std::uint8_t> parseHexBytes(std::string_view rest, std::size_t lineNumber = 0) {
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;
    while (i < rest.size()) {
        if (rest[i] == ' ' || rest[i] == '\t' || rest[i] == '\r') {
            ++i;
            continue;
        }
        const int high = detail::hexDigit(rest[i]);
        const int low = i + 1 < rest.size() ? detail::hexDigit(rest[i + 1]) : -1;
        const bool separated = i + 2 >= rest.size() || rest[i + 2] == ' ' || rest[i + 2] == '\r';
        if (high < 0 || low < 0 || !separated) {
            throw detail::malformed(lineNumber,
                                    "not a hex byte at column " + std::to_string(i + 3));
        }
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        i += 2;
    }
    return bytes;
}

// Every entry of a log, in order; the header, comments and empty lines are
// skipped. Throws std::runtime_error on a malformed wire line.
inline std::vector<LogEntry> parseTrafficLog(std::string_view text) {
    std::vector<LogEntry> log;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        LogEntry entry;
        entry.kind = line[0];
        // A mark without a space after it is some other text, not a log entry.
        if (line.size() > 1 && line[1] != ' ') {
            throw detail::malformed(lineNumber, "no space after the mark");
        }
        const std::string_view rest = line.size() > 1 ? line.substr(2) : std::string_view{};
        if (entry.isWire()) {
            entry.bytes = parseHexBytes(rest, lineNumber);
        } else {
            entry.text = std::string(rest);
        }
        log.push_back(std::move(entry));
    }
    return log;
}

} // namespace qdx::test

#include "e2e_support.h"

namespace qdx::e2e {
namespace {

int hexDigit(char c) {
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

} // namespace

std::vector<std::uint8_t> parseHexBytes(std::string_view rest, size_t lineNumber) {
    std::vector<std::uint8_t> bytes;
    size_t i = 0;
    while (i < rest.size()) {
        if (rest[i] == ' ' || rest[i] == '\t' || rest[i] == '\r') {
            ++i;
            continue;
        }
        const int high = hexDigit(rest[i]);
        const int low = i + 1 < rest.size() ? hexDigit(rest[i + 1]) : -1;
        const bool separated = i + 2 >= rest.size() || rest[i + 2] == ' ' || rest[i + 2] == '\r';
        if (high < 0 || low < 0 || !separated) {
            throw std::runtime_error("traffic log line " + std::to_string(lineNumber) +
                                     ": not a hex byte at column " + std::to_string(i + 3));
        }
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        i += 2;
    }
    return bytes;
}

std::vector<TrafficLine> parseTrafficLog(std::string_view text) {
    std::vector<TrafficLine> lines;
    size_t lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        if (line.size() >= 1 && (line[0] == '>' || line[0] == '<')) {
            // A direction without a space after it is some other text, not traffic.
            if (line.size() > 1 && line[1] != ' ') {
                throw std::runtime_error("traffic log line " + std::to_string(lineNumber) +
                                         ": no space after the direction");
            }
            lines.push_back(TrafficLine{line[0], parseHexBytes(line.substr(1), lineNumber)});
        }
    }
    return lines;
}

} // namespace qdx::e2e

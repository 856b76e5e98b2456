/*
 * Builds the list of host writes and replies that an upgrade should put on the wire and compares
 * it with the logged one. Callers append exchanges in wire order, may then shorten the list at one
 * reply to model a broken run, and hand it to the comparison, which puts the first mismatch into
 * words. Cutting works on what has been appended so far, so it has to follow the run it cuts.
 */
#include "expected_traffic.h"

#include <algorithm>
#include <stdexcept>

#include "uidrive.h"

namespace qdx::e2e::upgrade {
namespace {

// Shows at most 12 bytes and then the full size: the bytes 55 20 give "55 20 (2 bytes)", and a
// longer write ends in "... " and its size.
std::string hexPrefix(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    const std::size_t shown = std::min<std::size_t>(bytes.size(), 12);
    for (std::size_t i = 0; i < shown; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
        text += ' ';
    }
    if (bytes.size() > shown) {
        text += "... ";
    }
    return text + "(" + std::to_string(bytes.size()) + " bytes)";
}

std::string describe(const ExpectedLine& line) {
    if (line.direction == '>') {
        return "> " + hexPrefix(line.bytes);
    }
    return "< a reply of " + std::to_string(line.replySize) + " bytes";
}

std::string describe(const TrafficLine& line) {
    return std::string(1, line.direction) + " " + hexPrefix(line.bytes);
}

bool matches(const TrafficLine& actual, const ExpectedLine& expected) {
    if (actual.direction != expected.direction) {
        return false;
    }
    if (expected.direction == '>') {
        return actual.bytes == expected.bytes;
    }
    // Only the size counts for a reply; its content may differ.
    return actual.bytes.size() == expected.replySize;
}

// Code 0x2055 is sent low byte first, as 55 20. The length of 10 keeps page data that happens to
// begin with the same two bytes from counting as a packet.
bool isPacketWith(const ExpectedLine& line, std::uint16_t code) {
    return line.direction == '>' && line.bytes.size() == 10 && line.bytes[0] == (code & 0xFF) &&
           line.bytes[1] == (code >> 8);
}

} // namespace

void ExpectedTraffic::hostWrites(Bytes bytes) {
    lines_.push_back({'>', std::move(bytes), 0});
}

void ExpectedTraffic::reply(std::size_t size) {
    lines_.push_back({'<', {}, size});
}

void ExpectedTraffic::versionQuery() {
    hostWrites(packet(kQueryVersion, 0, 1));
    reply(8);
}

void ExpectedTraffic::upgradeRun(const Bytes& image) {
    for (auto& step : upgradeSteps(image)) {
        if (step.direction == '>') {
            hostWrites(std::move(step.bytes));
        } else {
            reply(step.size);
        }
    }
}

void ExpectedTraffic::cutAtReplyTo(std::uint16_t code, int nth, std::size_t replySize) {
    int seen = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // The count rises only for packets with this code, since || skips the increment for other
        // lines. With nth = 2 the first match makes seen 1 and is passed over; the second makes it
        // 2 and is cut.
        if (!isPacketWith(lines_[i], code) || ++seen < nth) {
            continue;
        }
        // The reply to a page write comes after its page data.
        const std::size_t replyAt = code == kWritePage ? i + 2 : i + 1;
        if (replyAt >= lines_.size() || lines_[replyAt].direction != '<') {
            throw std::logic_error("that packet has no reply to cut at");
        }
        // Drops the original reply along with everything after it; the shorter reply, if there is
        // one, is then appended in its place.
        lines_.resize(replyAt);
        if (replySize > 0) {
            reply(replySize);
        }
        return;
    }
    throw std::logic_error("the expected traffic has no such packet");
}

ExpectedTraffic oneUpgrade(const Bytes& image) {
    ExpectedTraffic expected;
    expected.versionQuery();
    expected.upgradeRun(image);
    expected.versionQuery();
    return expected;
}

std::string differences(const std::vector<TrafficLine>& actual, const ExpectedTraffic& expected) {
    const auto& want = expected.lines();
    const std::size_t common = std::min(actual.size(), want.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (!matches(actual[i], want[i])) {
            return "line " + std::to_string(i) + ": expected " + describe(want[i]) + ", logged " +
                   describe(actual[i]);
        }
    }
    // All common lines matched, so only the lengths can differ now, and common is a valid index
    // into the longer list.
    if (actual.size() > want.size()) {
        return std::to_string(actual.size() - want.size()) +
               " lines more than expected, from line " + std::to_string(common) + ": " +
               describe(actual[common]);
    }
    if (actual.size() < want.size()) {
        return std::to_string(want.size() - actual.size()) + " lines missing, from line " +
               std::to_string(common) + ": " + describe(want[common]);
    }
    return {};
}

Bytes firmwareImage() {
    const auto bytes = readFileBytes(uidrive::winePathFromUnix(QDX_TEST_FIRMWARE));
    // A missing or wrongly sized file throws here, so callers can slice pages without checking the
    // size again.
    if (!bytes || bytes->size() != kImageSize) {
        throw std::runtime_error("cannot read the 8192-byte firmware image " +
                                 std::string(QDX_TEST_FIRMWARE));
    }
    return *bytes;
}

// Pages count from 0, and the image must hold at least (page + 1) * kPageSize bytes.
Bytes imagePage(const Bytes& image, std::size_t page) {
    const auto first = image.begin() + static_cast<std::ptrdiff_t>(page * kPageSize);
    return Bytes(first, first + static_cast<std::ptrdiff_t>(kPageSize));
}

} // namespace qdx::e2e::upgrade

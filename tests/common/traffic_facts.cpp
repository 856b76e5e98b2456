/*
 * Draws the facts from the log in three walks: one counts packets, rejected input and what follows
 * a fault, one counts connections opened within the upgrade, and one searches the wire entries for
 * the acknowledged erases and page writes. Commands are told from page data by their 10-byte size
 * and leading code. Everything rests on the order of the entries, so the log must be passed in as
 * it was written.
 */
#include "traffic_facts.h"

#include <algorithm>

#include "wire_bytes.h"

namespace qdx::test {
namespace {

using qdx::test::kBeginSession;
using qdx::test::kErasePage;
using qdx::test::kFirmwareBase;
using qdx::test::kPageSize;
using qdx::test::kProgrammedPages;
using qdx::test::kQueryVersion;
using qdx::test::kWritePage;

constexpr std::size_t PacketSize = 10;

// Codes go on the wire low byte first.
bool startsWithCode(const std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t code) {
    // The size test comes first so that short entries are not read past their end. The erase code
    // 0x4055 matches the bytes 55 40.
    return bytes.size() >= at + 2 && bytes[at] == (code & 0xFF) && bytes[at + 1] == (code >> 8);
}

bool isPacket(const LogEntry& e, std::uint16_t code) {
    return e.kind == '>' && e.bytes.size() == PacketSize && startsWithCode(e.bytes, 0, code);
}

bool isUpgradePacket(const LogEntry& e) {
    return e.kind == '>' && e.bytes.size() == PacketSize && !isPacket(e, kQueryVersion);
}

// Needs at least six bytes, so callers test isPacket first. Bytes 00 E2 00 00 at offsets 2 to 5
// give 0xE200. The top byte is widened before its shift because it would reach the sign bit of an
// int.
std::uint32_t packetAddress(const LogEntry& e) {
    return e.bytes[2] | (e.bytes[3] << 8) | (e.bytes[4] << 16) |
           (static_cast<std::uint32_t>(e.bytes[5]) << 24);
}

// The size must match exactly, so a reply cut short is no acknowledgement. An erase is
// acknowledged by 06 55 40.
bool isAck(const LogEntry& e, std::uint16_t code) {
    return e.kind == '<' && e.bytes.size() == 3 && e.bytes[0] == 0x06 &&
           startsWithCode(e.bytes, 1, code);
}

// The wire entries only ('>' and '<'), for matching sequences.
std::vector<const LogEntry*> wireEntries(const std::vector<LogEntry>& log) {
    // The pointers refer into `log`, which must outlive them unchanged.
    std::vector<const LogEntry*> wire;
    for (const auto& e : log) {
        if (e.kind == '>' || e.kind == '<') {
            wire.push_back(&e);
        }
    }
    return wire;
}

// Each page takes three entries in a row: command, data, reply. Page 2 is thus at `at` + 6 to `at`
// + 8, with address 0xE000 + 2 * 512 = 0xE400.
bool programmedFrom(const std::vector<const LogEntry*>& wire, std::size_t at,
                    std::span<const std::uint8_t> image) {
    // Requires 39 entries and 6656 image bytes, which keeps the indexing and subspan below in
    // range.
    if (at + 3 * kProgrammedPages > wire.size() || image.size() < kProgrammedPages * kPageSize) {
        return false;
    }
    for (std::size_t k = 0; k < kProgrammedPages; ++k) {
        const LogEntry& command = *wire[at + 3 * k];
        const LogEntry& data = *wire[at + 3 * k + 1];
        const LogEntry& reply = *wire[at + 3 * k + 2];
        const auto page = image.subspan(k * kPageSize, kPageSize);
        if (!isPacket(command, kWritePage) ||
            packetAddress(command) != kFirmwareBase + k * kPageSize || data.kind != '>' ||
            !std::equal(data.bytes.begin(), data.bytes.end(), page.begin(), page.end()) ||
            !isAck(reply, kWritePage)) {
            return false;
        }
    }
    return true;
}

// The 13 erases, each acknowledged, right before `at`.
bool erasedBefore(const std::vector<const LogEntry*>& wire, std::size_t at) {
    // Without this test the unsigned subtraction below would wrap around when fewer than 26
    // entries come before `at`.
    if (at < 2 * kProgrammedPages) {
        return false;
    }
    const std::size_t first = at - 2 * kProgrammedPages;
    for (std::size_t k = 0; k < kProgrammedPages; ++k) {
        const LogEntry& command = *wire[first + 2 * k];
        if (!isPacket(command, kErasePage) ||
            packetAddress(command) != kFirmwareBase + k * kPageSize ||
            !isAck(*wire[first + 2 * k + 1], kErasePage)) {
            return false;
        }
    }
    return true;
}

} // namespace

TrafficFacts analyseTraffic(const std::vector<LogEntry>& log,
                            std::span<const std::uint8_t> programmedImage) {
    TrafficFacts facts;
    // The log's size stands for "no session begun yet". If it stays so, the reconnect loop below
    // does not run.
    std::size_t firstUpgrade = log.size(), lastUpgrade = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const LogEntry& e = log[i];
        if (e.kind == '!') {
            ++facts.rejected;
        }
        // Only packets after this line count as sent after the fault, so the flag must be set in
        // log order.
        if (e.kind == '*' && e.text.rfind("fault ", 0) == 0) {
            facts.faultFired = true;
            continue;
        }
        if (!isUpgradePacket(e)) {
            continue;
        }
        ++facts.upgradePackets;
        facts.erasePackets += isPacket(e, kErasePage) ? 1 : 0;
        facts.sentAfterFault += facts.faultFired ? 1 : 0;
        if (firstUpgrade == log.size() && isPacket(e, kBeginSession)) {
            firstUpgrade = i;
        }
        lastUpgrade = i;
    }
    // Connections opened after the last upgrade packet, such as one for a closing version query,
    // are left out.
    for (std::size_t i = firstUpgrade; i < lastUpgrade; ++i) {
        if (log[i].kind == '*' && log[i].text.rfind("opened ", 0) == 0) {
            ++facts.reconnectsDuringUpgrade;
        }
    }
    const auto wire = wireEntries(log);
    // Test sessions write the same 13 pages, so matching writes are not enough: the erases must
    // end exactly where the writes start. The search stops at the first match.
    for (std::size_t at = 0; at < wire.size() && !facts.wholeImageAcknowledged; ++at) {
        facts.wholeImageAcknowledged =
            programmedFrom(wire, at, programmedImage) && erasedBefore(wire, at);
    }
    return facts;
}

} // namespace qdx::test

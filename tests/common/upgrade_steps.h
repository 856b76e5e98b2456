#pragma once
// The wire traffic of one whole upgrade, built from the protocol's tables (packet
// layout, command codes, page addresses) rather than from the program's own code:
// 11 test sessions writing blank pages, then one session that erases the 13
// firmware pages and programs the image into them. Each step is labelled with
// where in the run it belongs.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "wire_bytes.h"

namespace qdx::test {

enum class RunPhase { Testing, Erasing, Programming, Closing };
enum class StepKind { Command, PageData, Reply };

inline constexpr std::size_t kAckSize = 3;

struct WireStep {
    char direction = '>';            // '>' host write, '<' the adaptor's reply
    std::vector<std::uint8_t> bytes; // what the host writes; empty for a reply
    std::size_t size = 0;            // bytes the step moves
    RunPhase phase = RunPhase::Testing;
    int session = 0; // 1..11 in the test sessions, 0 elsewhere
    std::uint16_t command = 0;
    StepKind kind = StepKind::Command;
    int page = -1; // -1 for the steps that are about no page
};

inline std::uint32_t pageAddressOf(int page) {
    return page < 0 ? 0 : kFirmwareBase + static_cast<std::uint32_t>(page) * kPageSize;
}

// The reply the adaptor gives to a packet: acknowledgement byte, then the code.
inline std::vector<std::uint8_t> ackBytes(std::uint16_t code) {
    return {0x06, static_cast<std::uint8_t>(code & 0xFF), static_cast<std::uint8_t>(code >> 8)};
}

// `image` holds at least the 13 programmed pages.
inline std::vector<WireStep> upgradeSteps(std::span<const std::uint8_t> image) {
    std::vector<WireStep> steps;
    const auto packet = [&](RunPhase phase, int session, std::uint16_t code, int page) {
        steps.push_back({'>', packetBytes(code, pageAddressOf(page)), 10, phase, session, code,
                         StepKind::Command, page});
    };
    const auto pageData = [&](RunPhase phase, int session, const std::uint8_t* data, int page) {
        steps.push_back({'>', std::vector<std::uint8_t>(data, data + kPageSize), kPageSize, phase,
                         session, kWritePage, StepKind::PageData, page});
    };
    const auto ack = [&](RunPhase phase, int session, std::uint16_t code, int page) {
        steps.push_back({'<', {}, kAckSize, phase, session, code, StepKind::Reply, page});
    };
    const int pages = static_cast<int>(kProgrammedPages);
    const std::vector<std::uint8_t> blank(kPageSize, 0xFF);
    for (int s = 1; s <= kTestSessions; ++s) {
        packet(RunPhase::Testing, s, kBeginSession, -1);
        ack(RunPhase::Testing, s, kBeginSession, -1);
        for (int k = 0; k < pages; ++k) {
            packet(RunPhase::Testing, s, kWritePage, k);
            pageData(RunPhase::Testing, s, blank.data(), k);
            ack(RunPhase::Testing, s, kWritePage, k);
        }
        packet(RunPhase::Testing, s, kEndSession, -1);
    }
    packet(RunPhase::Erasing, 0, kBeginSession, -1);
    ack(RunPhase::Erasing, 0, kBeginSession, -1);
    for (int k = 0; k < pages; ++k) {
        packet(RunPhase::Erasing, 0, kErasePage, k);
        ack(RunPhase::Erasing, 0, kErasePage, k);
    }
    for (int k = 0; k < pages; ++k) {
        packet(RunPhase::Programming, 0, kWritePage, k);
        pageData(RunPhase::Programming, 0, image.data() + k * kPageSize, k);
        ack(RunPhase::Programming, 0, kWritePage, k);
    }
    packet(RunPhase::Closing, 0, kEndSession, -1);
    return steps;
}

} // namespace qdx::test

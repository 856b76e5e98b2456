#pragma once
// The wire traffic of one whole upgrade (upgrade_steps.h) as the calls the host
// makes on an in-memory adaptor, each labelled with where in the run it belongs.
#include "in_memory_adaptor.h"
#include "upgrade_sequence.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>
#include "upgrade_steps.h"

namespace qdx::test {

struct ExpectedCall {
    Transfer transfer;
    UpgradePhase phase = UpgradePhase::testing;
    int session = 0; // 1..11 in the test sessions, 0 elsewhere
    std::uint16_t command = 0;
    ExchangeStep step = ExchangeStep::command;
    int page = -1; // -1 for the calls that are about no page
};

// 8192 bytes whose pages all differ from each other and from 0xFF; the last three
// pages carry a marker that must never reach the adaptor.
std::vector<std::uint8_t> distinctiveImage();

// 11 test sessions, then the erase-and-program session, for the given 8192-byte image.
std::vector<ExpectedCall> expectedUpgradeCalls(std::span<const std::uint8_t> image);

std::vector<Transfer> transfersOf(const std::vector<ExpectedCall>& calls, std::size_t count);

// Compares two sequences element by element and reports the first difference
// (printing whole sequences of hundreds of blocks would bury it).
template <typename T>
void expectSameSequence(const std::vector<T>& actual, const std::vector<T>& expected) {
    const std::size_t common = std::min(actual.size(), expected.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (!(actual[i] == expected[i])) {
            ADD_FAILURE() << "first difference at index " << i
                          << ":\n  actual:   " << ::testing::PrintToString(actual[i])
                          << "\n  expected: " << ::testing::PrintToString(expected[i]);
            return;
        }
    }
    EXPECT_EQ(actual.size(), expected.size()) << "one sequence is a prefix of the other";
}

} // namespace qdx::test

/*
 * Checks the text of traffic log lines: a mark for the kind of line, then upper-case hex bytes or
 * a message.
 */
#include "traffic_log_writer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TrafficLog, LinesHaveTheirMarkAndUpperCaseHexBytes) {
    const std::vector<std::uint8_t> query = {0x9C, 0xA5, 0, 0, 0, 0, 0x01, 0, 0, 0};
    EXPECT_EQ(qdx::sim::hostWriteLine(query), "> 9C A5 00 00 00 00 01 00 00 00");
    const std::vector<std::uint8_t> ack = {0x06, 0x55, 0xAA};
    EXPECT_EQ(qdx::sim::replyLine(ack), "< 06 55 AA");
    EXPECT_EQ(qdx::sim::rejectLine("unknown command 1234"), "! unknown command 1234");
    EXPECT_EQ(qdx::sim::eventLine("opened 1"), "* opened 1");
}

TEST(TrafficLog, EmptyAndPageSizedBlocks) {
    // The space belongs to the byte after it, so an empty write leaves the mark with no trailing
    // blank.
    EXPECT_EQ(qdx::sim::hostWriteLine({}), ">");
    const std::vector<std::uint8_t> page(512, 0xAB);
    const std::string line = qdx::sim::hostWriteLine(page);
    // 2 for the mark and its space, 3 for each byte with its space, less the last space: 1537.
    EXPECT_EQ(line.size(), 2 + 512 * 3 - 1);
    EXPECT_EQ(line.substr(0, 8), "> AB AB ");
    EXPECT_EQ(line.back(), 'B');
}

} // namespace

/*
 * Checks the judge that reads a simulator traffic log and reports facts about the run. runLog
 * writes the log of a clean upgrade step by step, and a row's edits add lines, shorten or drop a
 * reply, or end the log early. The text goes through parseLog and analyseTraffic together with the
 * image that should have been programmed, and the facts are compared one by one. The image helper
 * gives the same bytes at each call, so the log and the judge agree unless a test alters one of
 * them.
 */
#include "traffic_facts.h"
#include "upgrade_steps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace qdx::test;

std::string hexLine(char mark, const std::vector<std::uint8_t>& bytes) {
    std::string line(1, mark);
    for (const std::uint8_t byte : bytes) {
        // Holds a space, two hex digits and the closing zero.
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", byte);
        line += hex;
    }
    return line + "\n";
}

std::vector<std::uint8_t> programmedImage() {
    std::vector<std::uint8_t> image(kProgrammedPages * kPageSize);
    for (std::size_t i = 0; i < image.size(); ++i) {
        // The remainder keeps the values within 0 to 252, so no byte of the image is 0xFF.
        image[i] = static_cast<std::uint8_t>((i * 7 + i / kPageSize) % 253);
    }
    return image;
}

// Where a row changes the log of a clean run: the steps before which it puts its
// own lines, and what it does to that step.
struct LogEdit {
    // Is asked about each step, so a predicate that fits several steps applies the edit to all of
    // them.
    std::function<bool(const WireStep&)> at;
    std::string linesBefore;
    enum class Step { Kept, ShortReply, ReplyLeftOut } step = Step::Kept;
    bool endsThere = false; // the host sent nothing after that step
};

// A log as the simulator writes it: the start-up version query, then the run.
std::string runLog(const std::vector<LogEdit>& edits) {
    // The query precedes the first begin session and is not part of the run: CleanRun expects 193
    // packets without it.
    std::string log = "# qdxsim traffic log 1\n* opened 1\n";
    log += hexLine('>', versionQueryPacket());
    log += hexLine('<', {0x06, 0x9C, 0xA5, 'Q', 'D', 'X', 0x2C, 0x81});
    for (const WireStep& step : upgradeSteps(programmedImage())) {
        const LogEdit* edit = nullptr;
        // No break, so when several edits fit a step the last one is used.
        for (const auto& e : edits) {
            if (e.at(step)) {
                edit = &e;
            }
        }
        if (edit != nullptr) {
            // Goes in ahead of the step, so a fault line stands before the reply it damaged.
            log += edit->linesBefore;
        }
        std::vector<std::uint8_t> bytes =
            step.direction == '>' ? step.bytes : ackBytes(step.command);
        if (edit != nullptr && edit->step == LogEdit::Step::ShortReply) {
            bytes.pop_back();
        }
        if (edit == nullptr || edit->step != LogEdit::Step::ReplyLeftOut) {
            log += hexLine(step.direction, bytes);
        }
        // Returns without the closing line, as the log of a host that stopped there.
        if (edit != nullptr && edit->endsThere) {
            return log;
        }
    }
    return log + "* closed 1\n";
}

// Does not compare the session; the rows use it for erasing and programming, where each page
// occurs once.
std::function<bool(const WireStep&)> replyTo(RunPhase phase, std::uint16_t command, int page) {
    return [=](const WireStep& s) {
        return s.kind == StepKind::Reply && s.phase == phase && s.command == command &&
               s.page == page;
    };
}

// Compares the session too, because the begin packet recurs in each test session and an edit must
// go in before just one of them.
std::function<bool(const WireStep&)> commandOf(RunPhase phase, int session, std::uint16_t command,
                                               int page) {
    return [=](const WireStep& s) {
        return s.kind == StepKind::Command && s.phase == phase && s.session == session &&
               s.command == command && s.page == page;
    };
}

struct JudgeRow {
    const char* name;
    std::vector<LogEdit> edits;
    qdx::test::TrafficFacts facts;
};

void PrintTo(const JudgeRow& row, std::ostream* os) {
    *os << row.name;
}

// 165 packets in the test sessions, 14 in the erase pass, 14 programming.
constexpr int kTestPackets = 165;
// 165 + 14 + 14.
constexpr int kRunPackets = 193;

// The packet numbers in the fault lines count the version query as well, so they are one higher
// than the run's own count: 165 + 1 + 1 = 167 for the erase begin, and 165 + 14 + 6 + 1 = 186 for
// programming page 5. A short reply to one page is enough to make wholeImageAcknowledged false,
// even when all 13 pages were sent. A reopening counts as a reconnect from the first begin session
// on, so the last row expects 0.
const JudgeRow kRows[] = {
    {"CleanRun", {}, {13, kRunPackets, false, 0, 0, true, 0}},
    {"FaultBeforeErase",
     {{replyTo(RunPhase::Erasing, kBeginSession, -1), "* fault stop-answering at packet 167\n",
       LogEdit::Step::ReplyLeftOut, true}},
     {0, kTestPackets + 1, true, 0, 0, false, 0}},
    {"FaultDuringProgramming",
     {{replyTo(RunPhase::Programming, kWritePage, 5), "* fault short at packet 186\n",
       LogEdit::Step::ShortReply, true}},
     {13, kTestPackets + 14 + 6, true, 0, 0, false, 0}},
    // Pages 6..12 and the end packet, all sent after the fault.
    {"PagesWrittenAfterTheFault",
     {{replyTo(RunPhase::Programming, kWritePage, 5), "* fault short at packet 186\n",
       LogEdit::Step::ShortReply, false}},
     {13, kRunPackets, true, 8, 0, false, 0}},
    {"ReconnectDuringTheRun",
     {{commandOf(RunPhase::Testing, 6, kBeginSession, -1), "* closed 1\n* opened 2\n"}},
     {13, kRunPackets, false, 0, 1, true, 0}},
    {"ReopenedBeforeTheRunAndRejectedInput",
     {{commandOf(RunPhase::Testing, 1, kBeginSession, -1),
       "! block of 7 bytes\n* closed 1\n* opened 2\n"}},
     {13, kRunPackets, false, 0, 0, true, 1}},
};

class FaultJudge : public ::testing::TestWithParam<JudgeRow> {};

TEST_P(FaultJudge, ReadsTheLogAsTheRunWent) {
    const JudgeRow& row = GetParam();
    const qdx::test::TrafficFacts facts =
        qdx::test::analyseTraffic(qdx::test::parseLog(runLog(row.edits)), programmedImage());
    // Compared field by field, so a failure names the fact that is wrong.
    EXPECT_EQ(facts.erasePackets, row.facts.erasePackets);
    EXPECT_EQ(facts.upgradePackets, row.facts.upgradePackets);
    EXPECT_EQ(facts.faultFired, row.facts.faultFired);
    EXPECT_EQ(facts.sentAfterFault, row.facts.sentAfterFault);
    EXPECT_EQ(facts.reconnectsDuringUpgrade, row.facts.reconnectsDuringUpgrade);
    EXPECT_EQ(facts.wholeImageAcknowledged, row.facts.wholeImageAcknowledged);
    EXPECT_EQ(facts.rejected, row.facts.rejected);
}

INSTANTIATE_TEST_SUITE_P(Logs, FaultJudge, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<JudgeRow>& info) {
                             return std::string(info.param.name);
                         });

// The image is judged by its bytes: a run that programmed another image is not
// the whole image acknowledged.
TEST(FaultJudgeImage, AnotherImageIsNotTheWholeImage) {
    std::vector<std::uint8_t> other = programmedImage();
    // Flips each bit of one byte in the last page, so it is sure to differ. The log is the same as
    // in CleanRun, where the matching image gives true.
    other[12 * kPageSize + 511] ^= 0xFF;
    EXPECT_FALSE(
        qdx::test::analyseTraffic(qdx::test::parseLog(runLog({})), other).wholeImageAcknowledged);
}

} // namespace

/*
 * Checks how the text of a planned fault becomes a FaultPlan and how a mode is turned back into
 * its name. The text is a mode, '@' and a packet number, with an optional command code and ':'
 * before the number; without the code the plan counts packets of any kind. Older mode names are
 * read too, but faultModeName gives the new ones.
 */
#include "fault_plan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qdx::sim::FaultMode;
using qdx::sim::FaultPlan;

TEST(FaultPlanParsing, AcceptsBothFormsOfEveryMode) {
    struct Row {
        const char* text;
        FaultPlan plan;
    };
    // The code is hex in either case and the number decimal: "short@a59c:2" is the second packet
    // with code 0xA59C, and the 193 of "hang-up@193" is not read as 0x193.
    const Row rows[] = {
        {"short@1", {FaultMode::ShortReply, std::nullopt, 1}},
        {"hang-up@193", {FaultMode::HangUp, std::nullopt, 193}},
        {"stop-answering@2055:7", {FaultMode::StopAnswering, 0x2055, 7}},
        {"unplug@8055:1", {FaultMode::Unplug, 0x8055, 1}},
        {"short@a59c:2", {FaultMode::ShortReply, 0xA59C, 2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto plan = qdx::sim::parseFaultPlan(row.text);
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(*plan, row.plan);
    }
}

// Command lines written before the modes were renamed keep working.
TEST(FaultPlanParsing, OldNamesAreAliasesOfTheNewOnes) {
    struct Row {
        const char* oldText;
        const char* newText;
        FaultPlan plan;
    };
    // Easy to mix up: "silent" means HangUp, not StopAnswering, which is "noreply". Both texts are
    // checked against a written-out plan, because two equal but wrong results would pass a mere
    // comparison with each other.
    const Row rows[] = {
        {"silent@193", "hang-up@193", {FaultMode::HangUp, std::nullopt, 193}},
        {"silent@2055:7", "hang-up@2055:7", {FaultMode::HangUp, 0x2055, 7}},
        {"noreply@5", "stop-answering@5", {FaultMode::StopAnswering, std::nullopt, 5}},
        {"noreply@2055:146", "stop-answering@2055:146", {FaultMode::StopAnswering, 0x2055, 146}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.oldText);
        const auto oldPlan = qdx::sim::parseFaultPlan(row.oldText);
        const auto newPlan = qdx::sim::parseFaultPlan(row.newText);
        ASSERT_TRUE(oldPlan.has_value());
        ASSERT_TRUE(newPlan.has_value());
        EXPECT_EQ(*oldPlan, row.plan);
        EXPECT_EQ(*newPlan, row.plan);
    }
}

// The name an event prints is one the command line takes back.
TEST(FaultPlanParsing, EveryModesNameParsesToThatMode) {
    // The list is written by hand, so a mode added to the enum has to be added here as well to be
    // covered.
    for (FaultMode mode :
         {FaultMode::ShortReply, FaultMode::HangUp, FaultMode::StopAnswering, FaultMode::Unplug}) {
        const std::string text = std::string(qdx::sim::faultModeName(mode)) + "@1";
        SCOPED_TRACE(text);
        const auto plan = qdx::sim::parseFaultPlan(text);
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(plan->mode, mode);
    }
}

TEST(FaultPlanParsing, RejectsMalformedText) {
    // Numbers start at 1, so 0 and -1 fail. A code is exactly four hex digits, which refuses 205
    // and 20555, and anything left over after the number, as in "1x" or "1:2", spoils the whole
    // text rather than being ignored.
    for (const char* text : {"", "short", "short@", "short@0", "short@-1", "short@1x", "loud@1",
                             "Short@1", "short@2055:", "short@205:1", "short@20555:1",
                             "short@2055:0", "short@zzzz:1", "short@2055:1:2", "@1", "short@ 1"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(qdx::sim::parseFaultPlan(text).has_value());
    }
    // Only the exact spellings, new and old.
    for (const char* text : {"hang up@1", "hangup@1", "Hang-up@1", "Silent@1", "no-reply@1"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(qdx::sim::parseFaultPlan(text).has_value());
    }
}

// The names the command line takes and the traffic log's fault events carry.
TEST(FaultPlanParsing, ModeNamesAreTheDocumentedWords) {
    // Spelled out here because the round trip above would still pass if a name and its parser
    // changed together, while stored command lines and readers of the log would not.
    EXPECT_EQ(qdx::sim::faultModeName(FaultMode::ShortReply), "short");
    EXPECT_EQ(qdx::sim::faultModeName(FaultMode::HangUp), "hang-up");
    EXPECT_EQ(qdx::sim::faultModeName(FaultMode::StopAnswering), "stop-answering");
    EXPECT_EQ(qdx::sim::faultModeName(FaultMode::Unplug), "unplug");
}

} // namespace

#include "fault_plan.h"

#include <gtest/gtest.h>

namespace {

using qdx::sim::FaultMode;
using qdx::sim::FaultPlan;

TEST(FaultPlanParsing, AcceptsBothFormsOfEveryMode) {
    struct Row {
        const char* text;
        FaultPlan plan;
    };
    const Row rows[] = {
        {"short@1", {FaultMode::Short, std::nullopt, 1}},
        {"silent@193", {FaultMode::Silent, std::nullopt, 193}},
        {"noreply@2055:7", {FaultMode::NoReply, 0x2055, 7}},
        {"unplug@8055:1", {FaultMode::Unplug, 0x8055, 1}},
        {"short@a59c:2", {FaultMode::Short, 0xA59C, 2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto plan = qdx::sim::parseFaultPlan(row.text);
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(*plan, row.plan);
    }
}

TEST(FaultPlanParsing, RejectsMalformedText) {
    for (const char* text : {"", "short", "short@", "short@0", "short@-1", "short@1x", "loud@1",
                             "Short@1", "short@2055:", "short@205:1", "short@20555:1",
                             "short@2055:0", "short@zzzz:1", "short@2055:1:2", "@1", "short@ 1"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(qdx::sim::parseFaultPlan(text).has_value());
    }
}

// The names the command line takes and the traffic log's fault events carry.
TEST(FaultPlanParsing, ModeNamesAreTheDocumentedWords) {
    EXPECT_EQ(qdx::sim::faultModeName(FaultMode::Short), "short");
    EXPECT_EQ(qdx::sim::faultModeName(FaultMode::Silent), "silent");
    EXPECT_EQ(qdx::sim::faultModeName(FaultMode::NoReply), "noreply");
    EXPECT_EQ(qdx::sim::faultModeName(FaultMode::Unplug), "unplug");
}

} // namespace

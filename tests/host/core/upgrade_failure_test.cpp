#include "expected_upgrade.h"
#include "in_memory_adaptor.h"
#include "in_memory_view.h"
#include "upgrade_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace qdx::test;
using qdx::ExchangeStep;
using qdx::UpgradePhase;

constexpr const char* kNotChanged = "The adaptor's firmware was not changed.";
constexpr const char* kIncomplete = "The adaptor's firmware is incomplete. Run the upgrade again";

// The expected call a row names, by its place in the run.
template <typename Row>
std::vector<ExpectedCall>::const_iterator callOf(const std::vector<ExpectedCall>& calls,
                                                 const Row& row) {
    return std::find_if(calls.begin(), calls.end(), [&](const ExpectedCall& c) {
        return c.phase == row.phase && c.session == row.session && c.command == row.command &&
               c.step == row.step && c.page == row.page;
    });
}

// Which write or read of the run `at` is: the number the adaptor's fault counts.
std::size_t nthOfItsDirection(const std::vector<ExpectedCall>& calls,
                              std::vector<ExpectedCall>::const_iterator at) {
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), at + 1, [&](const ExpectedCall& c) {
            return c.transfer.direction == at->transfer.direction;
        }));
}

struct FailureRow {
    const char* name;
    UpgradePhase phase;
    int session;
    std::uint16_t command;
    ExchangeStep step;
    int page;
    Fault fault;
    bool firmwareTouched; // an erase packet had been sent (or tried) before or at the fault
};

const FailureRow kFailures[] = {
    // Test sessions: the firmware is untouched.
    {"very first packet fails", UpgradePhase::Testing, 1, kBeginSession, ExchangeStep::Command, -1,
     Fault::FailedCall, false},
    {"first begin reply short", UpgradePhase::Testing, 1, kBeginSession, ExchangeStep::Reply, -1,
     Fault::ShortCall, false},
    {"test page 0 packet short", UpgradePhase::Testing, 1, kWritePage, ExchangeStep::Command, 0,
     Fault::ShortCall, false},
    {"test page 0 data fails", UpgradePhase::Testing, 1, kWritePage, ExchangeStep::PageData, 0,
     Fault::FailedCall, false},
    {"session 6 page 7 data short", UpgradePhase::Testing, 6, kWritePage, ExchangeStep::PageData, 7,
     Fault::ShortCall, false},
    {"session 11 page 12 reply fails", UpgradePhase::Testing, 11, kWritePage, ExchangeStep::Reply,
     12, Fault::FailedCall, false},
    {"session 11 page 12 reply short", UpgradePhase::Testing, 11, kWritePage, ExchangeStep::Reply,
     12, Fault::ShortCall, false},
    {"session 1 end packet fails", UpgradePhase::Testing, 1, kEndSession, ExchangeStep::Command, -1,
     Fault::FailedCall, false},
    {"session 11 end packet short", UpgradePhase::Testing, 11, kEndSession, ExchangeStep::Command,
     -1, Fault::ShortCall, false},
    // The erase pass's begin-session: still nothing erased.
    {"erase begin packet fails", UpgradePhase::Erasing, 0, kBeginSession, ExchangeStep::Command, -1,
     Fault::FailedCall, false},
    {"erase begin packet short", UpgradePhase::Erasing, 0, kBeginSession, ExchangeStep::Command, -1,
     Fault::ShortCall, false},
    {"erase begin reply fails", UpgradePhase::Erasing, 0, kBeginSession, ExchangeStep::Reply, -1,
     Fault::FailedCall, false},
    {"erase begin reply short", UpgradePhase::Erasing, 0, kBeginSession, ExchangeStep::Reply, -1,
     Fault::ShortCall, false},
    // From the first erase packet on, the adaptor may hold no valid firmware.
    {"erase page 0 packet fails", UpgradePhase::Erasing, 0, kErasePage, ExchangeStep::Command, 0,
     Fault::FailedCall, true},
    {"erase page 0 packet short", UpgradePhase::Erasing, 0, kErasePage, ExchangeStep::Command, 0,
     Fault::ShortCall, true},
    {"erase page 0 reply fails", UpgradePhase::Erasing, 0, kErasePage, ExchangeStep::Reply, 0,
     Fault::FailedCall, true},
    {"erase page 12 reply short", UpgradePhase::Erasing, 0, kErasePage, ExchangeStep::Reply, 12,
     Fault::ShortCall, true},
    {"program page 0 packet fails", UpgradePhase::Programming, 0, kWritePage, ExchangeStep::Command,
     0, Fault::FailedCall, true},
    {"program page 0 data short", UpgradePhase::Programming, 0, kWritePage, ExchangeStep::PageData,
     0, Fault::ShortCall, true},
    {"program page 12 data fails", UpgradePhase::Programming, 0, kWritePage, ExchangeStep::PageData,
     12, Fault::FailedCall, true},
    {"program page 12 reply fails", UpgradePhase::Programming, 0, kWritePage, ExchangeStep::Reply,
     12, Fault::FailedCall, true},
    {"program page 12 reply short", UpgradePhase::Programming, 0, kWritePage, ExchangeStep::Reply,
     12, Fault::ShortCall, true},
    {"final end packet fails", UpgradePhase::Closing, 0, kEndSession, ExchangeStep::Command, -1,
     Fault::FailedCall, true},
    {"final end packet short", UpgradePhase::Closing, 0, kEndSession, ExchangeStep::Command, -1,
     Fault::ShortCall, true},
};

TEST(UpgradeFailure, StopsAtTheFirstIncompleteExchangeAndSaysWhatItMeans) {
    const std::vector<std::uint8_t> image = distinctiveImage();
    const std::vector<ExpectedCall> calls = expectedUpgradeCalls(image);

    for (const auto& row : kFailures) {
        SCOPED_TRACE(row.name);
        const auto at = callOf(calls, row);
        ASSERT_NE(at, calls.end());
        const std::size_t index = static_cast<std::size_t>(at - calls.begin());
        const Transfer& failing = at->transfer;
        const std::size_t nth = nthOfItsDirection(calls, at);

        InMemoryAdaptor adaptor;
        InMemoryView view{adaptor};
        adaptor.inject(failing.direction, nth, row.fault);
        const auto failure = qdx::runUpgradeExchanges(
            adaptor, view, std::span<const std::uint8_t, 13 * 512>(image.data(), 13 * 512));

        // The failed call is the last one made.
        expectSameSequence(adaptor.transfers(), transfersOf(calls, index + 1));

        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->phase, row.phase);
        EXPECT_EQ(failure->step, row.step);
        EXPECT_EQ(failure->command, row.command);
        EXPECT_EQ(failure->session, row.session);
        EXPECT_EQ(failure->page, row.page);
        EXPECT_EQ(failure->expected, failing.size);
        const qdx::IoResult reported = row.fault == Fault::FailedCall
                                           ? qdx::IoResult{false, 0}
                                           : qdx::IoResult{true, failing.size - 1};
        EXPECT_EQ(failure->io.ok, reported.ok);
        EXPECT_EQ(failure->io.moved, reported.moved);
        EXPECT_EQ(failure->firmwareTouched, row.firmwareTouched);

        const std::string text = qdx::describeFailure(*failure);
        EXPECT_EQ(text.find(kNotChanged) != std::string::npos, !row.firmwareTouched) << text;
        EXPECT_EQ(text.find(kIncomplete) != std::string::npos, row.firmwareTouched) << text;

        // The bar stepped once per page exchange that completed, and after the failed
        // call the only change to the window is the phase text.
        const auto completedPages =
            static_cast<std::size_t>(std::count_if(calls.begin(), at, [](const ExpectedCall& c) {
                return c.command == kWritePage && c.step == ExchangeStep::Reply;
            }));
        EXPECT_EQ(view.processCount(), completedPages);
        ASSERT_FALSE(view.events().empty());
        const ViewEvent& last = view.events().back();
        EXPECT_EQ(last.kind, ViewEvent::Kind::PhaseText);
        EXPECT_EQ(last.text, "Failed!");
        EXPECT_EQ(last.calls, index + 1);
        EXPECT_EQ(std::count_if(view.events().begin(), view.events().end(),
                                [&](const ViewEvent& e) { return e.calls > index; }),
                  1);
        EXPECT_EQ(view.phaseText(), "Failed!");
    }
}

TEST(UpgradeFailure, DescriptionNamesThePlaceOfTheFault) {
    qdx::UpgradeFailure f;
    f.phase = UpgradePhase::Programming;
    f.step = ExchangeStep::PageData;
    f.command = kWritePage;
    f.page = 12;
    f.io = {true, 511};
    f.expected = 512;
    f.firmwareTouched = true;
    const std::string text = qdx::describeFailure(f);
    EXPECT_NE(text.find("programming"), std::string::npos) << text;
    EXPECT_NE(text.find("page 13 of 13"), std::string::npos) << text;
    EXPECT_NE(text.find("511 of 512"), std::string::npos) << text;
}

// A transfer given up at its limit ends the run like any failed one, and the box
// says that the adaptor stopped answering, where, and what that means.
TEST(UpgradeFailure, ATimedOutTransferSaysTheAdaptorStoppedAnswering) {
    struct Row {
        const char* name;
        UpgradePhase phase;
        int session;
        std::uint16_t command;
        ExchangeStep step;
        int page;
        const char* where;
        const char* what;
        bool firmwareTouched;
    };
    const Row rows[] = {
        {"test session 3 begin reply", UpgradePhase::Testing, 3, kBeginSession, ExchangeStep::Reply,
         -1, "testing the link, session 3 of 11", "to the begin session command", false},
        {"erase page 5 reply", UpgradePhase::Erasing, 0, kErasePage, ExchangeStep::Reply, 5,
         "erasing, page 6 of 13", "to the erase page command", true},
        {"program page 13 data", UpgradePhase::Programming, 0, kWritePage, ExchangeStep::PageData,
         12, "programming, page 13 of 13", "to the page data", true},
        {"final end packet", UpgradePhase::Closing, 0, kEndSession, ExchangeStep::Command, -1,
         "closing the programming session", "to the end session command", true},
    };
    const std::vector<std::uint8_t> image = distinctiveImage();
    const std::vector<ExpectedCall> calls = expectedUpgradeCalls(image);
    // Kept: the driver did not give the cancelled transfer back. Nothing more is
    // sent either way; a kept one also asks for the adaptor to be plugged in anew.
    const std::string replug = "\r\n\r\nThe adaptor no longer responds: unplug it and plug it "
                               "back in before you try again.";
    for (const auto& [row, kept] : [&] {
             std::vector<std::pair<Row, bool>> cases;
             for (const Row& r : rows) {
                 cases.emplace_back(r, false);
                 cases.emplace_back(r, true);
             }
             return cases;
         }()) {
        SCOPED_TRACE(std::string(row.name) + (kept ? ", kept" : ""));
        const auto at = callOf(calls, row);
        ASSERT_NE(at, calls.end());
        const std::size_t index = static_cast<std::size_t>(at - calls.begin());
        const std::size_t nth = nthOfItsDirection(calls, at);

        InMemoryAdaptor adaptor;
        InMemoryView view{adaptor};
        adaptor.injectResult(at->transfer.direction, nth, qdx::IoResult{false, 0, true, kept});
        const auto failure = qdx::runUpgradeExchanges(
            adaptor, view, std::span<const std::uint8_t, 13 * 512>(image.data(), 13 * 512));

        expectSameSequence(adaptor.transfers(), transfersOf(calls, index + 1));
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->io.timedOut);
        EXPECT_EQ(view.phaseText(), "Failed!");
        const std::string text = qdx::describeFailure(*failure);
        EXPECT_EQ(text.rfind(std::string("Upgrade failed while ") + row.where +
                                 ": the adaptor "
                                 "stopped answering (no answer within 5 s " +
                                 row.what + ").",
                             0),
                  0u)
            << text;
        EXPECT_EQ(text.find(kIncomplete) != std::string::npos, row.firmwareTouched) << text;
        EXPECT_EQ(text.find(kNotChanged) != std::string::npos, !row.firmwareTouched) << text;
        EXPECT_EQ(text.find("bytes"), std::string::npos) << text;
        EXPECT_EQ(failure->io.lost, kept);
        EXPECT_EQ(text.ends_with(replug), kept) << text;
        EXPECT_EQ(text.find("no longer responds") != std::string::npos, kept) << text;
    }
}

} // namespace

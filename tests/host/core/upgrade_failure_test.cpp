/*
 * Runs the upgrade against an in-memory adaptor once for each row of a table, breaking one
 * transfer each time, and checks what the program sent, returned and showed. A row names one call
 * of the expected run; the fixture looks it up in the list built from the image, turns its place
 * into the count the fault needs, and starts the run. The same place in the list then gives the
 * traffic that must have been made, the size of the broken transfer and the number of window
 * events. The message box is compared as a whole, so new wording in the program needs the same
 * change in the table.
 */
#include "expected_upgrade.h"
#include "in_memory_adaptor.h"
#include "in_memory_view.h"
#include "upgrade_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace qdx::test;
using qdx::ExchangeStep;
using qdx::UpgradePhase;

// Each closing paragraph brings its own blank line, so the test can append it straight to a row's
// box text. This one goes with rows whose firmwareTouched is false.
constexpr const char* kNotChanged = "\r\n\r\nThe adaptor's firmware was not changed.";
// Takes the place of kNotChanged when firmwareTouched is true, which holds from the first erase
// packet to the final end packet.
constexpr const char* kIncomplete = "\r\n\r\nThe adaptor's firmware is incomplete. Run the upgrade "
                                    "again before you use the adaptor.";
// Added after either paragraph above, for Fault::StopAnsweringLost alone.
// Session3BeginReplyStopAnsweringLost ends in kNotChanged plus kReplug,
// ErasePage5ReplyStopAnsweringLost in kIncomplete plus kReplug.
constexpr const char* kReplug = "\r\n\r\nThe adaptor no longer responds: unplug it and plug it "
                                "back in before you try again.";

// The expected call a row names, by its place in the run.
template <typename Row>
std::vector<ExpectedCall>::const_iterator callOf(const std::vector<ExpectedCall>& calls,
                                                 const Row& row) {
    // Takes the first call that agrees in all five fields and gives calls.end() when none does, so
    // the caller must check before it dereferences.
    return std::find_if(calls.begin(), calls.end(), [&](const ExpectedCall& c) {
        // No field can be dropped: the eleven test sessions repeat the same commands and pages,
        // kWritePage occurs in both testing and programming, and one page write has a command,
        // page data and a reply.
        return c.phase == row.phase && c.session == row.session && c.command == row.command &&
               c.step == row.step && c.page == row.page;
    });
}

// Which write or read of the run `at` is: the number the adaptor's fault counts.
std::size_t nthOfItsDirection(const std::vector<ExpectedCall>& calls,
                              std::vector<ExpectedCall>::const_iterator at) {
    // The range ends one past `at`, so the call itself is counted and the result starts at 1. `at`
    // must point at a real call: with end() the range would run past the vector.
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), at + 1, [&](const ExpectedCall& c) {
            // Reads and writes are numbered apart. The reply to the first begin session is the
            // second call of the run but the first read, so it gives 1; its plain position would
            // put the fault on a later transfer.
            return c.transfer.direction == at->transfer.direction;
        }));
}

// One place to break the run, the way to break it and what must come of it. The fields that find
// the call also serve as expected values: the test compares phase, step, command, session and page
// with the failure the program returns.
struct FailureRow {
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique in the table
    // and made of letters, digits and underscores.
    const char* name;
    UpgradePhase phase;
    // Runs from 1 to 11 in the testing phase and is 0 in the other phases. The box prints it
    // unchanged, as in "session 6 of 11".
    int session;
    std::uint16_t command;
    ExchangeStep step;
    // Counts from 0, with -1 for the begin and end session exchanges, which concern no page. The
    // box counts from 1, so page 7 reads "page 8 of 13".
    int page;
    Fault fault;
    bool firmwareTouched; // an erase packet had been sent (or tried) before or at the fault
    const char* box;      // the box's first paragraph, word for word
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureRow. Without it a failing test would show the row as raw bytes.
void PrintTo(const FailureRow& row, std::ostream* os) {
    *os << row.name;
}

// The counts in the texts follow from the size of the transfer and the fault: 10 bytes for a
// command packet, 512 for page data, 3 for a reply. A ShortCall loses one byte (9 of 10, 511 of
// 512, 2 of 3), a FailedPart moves half rounded down (5 of 10, 256 of 512, 1 of 3) and a
// FailedCall moves none. The faults that stop answering give no count; their text names what went
// unanswered and the 5 s limit. A new row has to keep to this, or its box text will disagree with
// reportedBy.
const FailureRow kFailures[] = {
    // Test sessions: the firmware is untouched.
    {"VeryFirstPacketFails", UpgradePhase::testing, 1, kBeginSession, ExchangeStep::command, -1,
     Fault::FailedCall, false,
     "Upgrade failed while testing the link, session 1 of 11: the adaptor did not take the begin "
     "session command (0 of 10 bytes, the transfer failed)."},
    {"FirstBeginReplyShort", UpgradePhase::testing, 1, kBeginSession, ExchangeStep::reply, -1,
     Fault::ShortCall, false,
     "Upgrade failed while testing the link, session 1 of 11: the adaptor's reply to begin session "
     "did not arrive whole (2 of 3 bytes)."},
    {"TestPage0PacketShort", UpgradePhase::testing, 1, kWritePage, ExchangeStep::command, 0,
     Fault::ShortCall, false,
     "Upgrade failed while testing the link, session 1 of 11, page 1 of 13: the adaptor did not "
     "take the write page command (9 of 10 bytes)."},
    {"TestPage0DataFails", UpgradePhase::testing, 1, kWritePage, ExchangeStep::pageData, 0,
     Fault::FailedCall, false,
     "Upgrade failed while testing the link, session 1 of 11, page 1 of 13: the adaptor did not "
     "take the page data (0 of 512 bytes, the transfer failed)."},
    {"Session6Page7DataShort", UpgradePhase::testing, 6, kWritePage, ExchangeStep::pageData, 7,
     Fault::ShortCall, false,
     "Upgrade failed while testing the link, session 6 of 11, page 8 of 13: the adaptor did not "
     "take the page data (511 of 512 bytes)."},
    {"Session11Page12ReplyFails", UpgradePhase::testing, 11, kWritePage, ExchangeStep::reply, 12,
     Fault::FailedCall, false,
     "Upgrade failed while testing the link, session 11 of 11, page 13 of 13: the adaptor's reply "
     "to write page did not arrive whole (0 of 3 bytes, the transfer failed)."},
    {"Session11Page12ReplyShort", UpgradePhase::testing, 11, kWritePage, ExchangeStep::reply, 12,
     Fault::ShortCall, false,
     "Upgrade failed while testing the link, session 11 of 11, page 13 of 13: the adaptor's reply "
     "to write page did not arrive whole (2 of 3 bytes)."},
    {"Session1EndPacketFails", UpgradePhase::testing, 1, kEndSession, ExchangeStep::command, -1,
     Fault::FailedCall, false,
     "Upgrade failed while testing the link, session 1 of 11: the adaptor did not take the end "
     "session command (0 of 10 bytes, the transfer failed)."},
    {"Session11EndPacketShort", UpgradePhase::testing, 11, kEndSession, ExchangeStep::command, -1,
     Fault::ShortCall, false,
     "Upgrade failed while testing the link, session 11 of 11: the adaptor did not take the end "
     "session command (9 of 10 bytes)."},
    {"Session3BeginReplyStopAnswering", UpgradePhase::testing, 3, kBeginSession,
     ExchangeStep::reply, -1, Fault::StopAnswering, false,
     "Upgrade failed while testing the link, session 3 of 11: the adaptor stopped answering (no "
     "answer within 5 s to the begin session command)."},
    {"Session3BeginReplyStopAnsweringLost", UpgradePhase::testing, 3, kBeginSession,
     ExchangeStep::reply, -1, Fault::StopAnsweringLost, false,
     "Upgrade failed while testing the link, session 3 of 11: the adaptor stopped answering (no "
     "answer within 5 s to the begin session command)."},
    // The erase pass's begin-session: still nothing erased.
    {"EraseBeginPacketFails", UpgradePhase::erasing, 0, kBeginSession, ExchangeStep::command, -1,
     Fault::FailedCall, false,
     "Upgrade failed while erasing: the adaptor did not take the begin session command (0 of 10 "
     "bytes, the transfer failed)."},
    {"EraseBeginPacketShort", UpgradePhase::erasing, 0, kBeginSession, ExchangeStep::command, -1,
     Fault::ShortCall, false,
     "Upgrade failed while erasing: the adaptor did not take the begin session command (9 of 10 "
     "bytes)."},
    {"EraseBeginReplyFails", UpgradePhase::erasing, 0, kBeginSession, ExchangeStep::reply, -1,
     Fault::FailedCall, false,
     "Upgrade failed while erasing: the adaptor's reply to begin session did not arrive whole (0 "
     "of 3 bytes, the transfer failed)."},
    {"EraseBeginReplyShort", UpgradePhase::erasing, 0, kBeginSession, ExchangeStep::reply, -1,
     Fault::ShortCall, false,
     "Upgrade failed while erasing: the adaptor's reply to begin session did not arrive whole (2 "
     "of 3 bytes)."},
    // From the first erase packet on, the adaptor may hold no valid firmware.
    {"ErasePage0PacketFails", UpgradePhase::erasing, 0, kErasePage, ExchangeStep::command, 0,
     Fault::FailedCall, true,
     "Upgrade failed while erasing, page 1 of 13: the adaptor did not take the erase page command "
     "(0 of 10 bytes, the transfer failed)."},
    {"ErasePage0PacketShort", UpgradePhase::erasing, 0, kErasePage, ExchangeStep::command, 0,
     Fault::ShortCall, true,
     "Upgrade failed while erasing, page 1 of 13: the adaptor did not take the erase page command "
     "(9 of 10 bytes)."},
    {"ErasePage0ReplyFails", UpgradePhase::erasing, 0, kErasePage, ExchangeStep::reply, 0,
     Fault::FailedCall, true,
     "Upgrade failed while erasing, page 1 of 13: the adaptor's reply to erase page did not arrive "
     "whole (0 of 3 bytes, the transfer failed)."},
    {"ErasePage5ReplyStopAnswering", UpgradePhase::erasing, 0, kErasePage, ExchangeStep::reply, 5,
     Fault::StopAnswering, true,
     "Upgrade failed while erasing, page 6 of 13: the adaptor stopped answering (no answer within "
     "5 s to the erase page command)."},
    {"ErasePage5ReplyStopAnsweringLost", UpgradePhase::erasing, 0, kErasePage, ExchangeStep::reply,
     5, Fault::StopAnsweringLost, true,
     "Upgrade failed while erasing, page 6 of 13: the adaptor stopped answering (no answer within "
     "5 s to the erase page command)."},
    {"ErasePage12ReplyShort", UpgradePhase::erasing, 0, kErasePage, ExchangeStep::reply, 12,
     Fault::ShortCall, true,
     "Upgrade failed while erasing, page 13 of 13: the adaptor's reply to erase page did not "
     "arrive whole (2 of 3 bytes)."},
    {"ProgramPage0PacketFails", UpgradePhase::programming, 0, kWritePage, ExchangeStep::command, 0,
     Fault::FailedCall, true,
     "Upgrade failed while programming, page 1 of 13: the adaptor did not take the write page "
     "command (0 of 10 bytes, the transfer failed)."},
    {"ProgramPage0DataShort", UpgradePhase::programming, 0, kWritePage, ExchangeStep::pageData, 0,
     Fault::ShortCall, true,
     "Upgrade failed while programming, page 1 of 13: the adaptor did not take the page data (511 "
     "of 512 bytes)."},
    {"ProgramPage12DataFails", UpgradePhase::programming, 0, kWritePage, ExchangeStep::pageData, 12,
     Fault::FailedCall, true,
     "Upgrade failed while programming, page 13 of 13: the adaptor did not take the page data (0 "
     "of 512 bytes, the transfer failed)."},
    {"ProgramPage12DataShort", UpgradePhase::programming, 0, kWritePage, ExchangeStep::pageData, 12,
     Fault::ShortCall, true,
     "Upgrade failed while programming, page 13 of 13: the adaptor did not take the page data (511 "
     "of 512 bytes)."},
    {"ProgramPage12DataStopAnswering", UpgradePhase::programming, 0, kWritePage,
     ExchangeStep::pageData, 12, Fault::StopAnswering, true,
     "Upgrade failed while programming, page 13 of 13: the adaptor stopped answering (no answer "
     "within 5 s to the page data)."},
    {"ProgramPage12DataStopAnsweringLost", UpgradePhase::programming, 0, kWritePage,
     ExchangeStep::pageData, 12, Fault::StopAnsweringLost, true,
     "Upgrade failed while programming, page 13 of 13: the adaptor stopped answering (no answer "
     "within 5 s to the page data)."},
    {"ProgramPage12ReplyFails", UpgradePhase::programming, 0, kWritePage, ExchangeStep::reply, 12,
     Fault::FailedCall, true,
     "Upgrade failed while programming, page 13 of 13: the adaptor's reply to write page did not "
     "arrive whole (0 of 3 bytes, the transfer failed)."},
    {"ProgramPage12ReplyShort", UpgradePhase::programming, 0, kWritePage, ExchangeStep::reply, 12,
     Fault::ShortCall, true,
     "Upgrade failed while programming, page 13 of 13: the adaptor's reply to write page did not "
     "arrive whole (2 of 3 bytes)."},
    {"FinalEndPacketFails", UpgradePhase::closing, 0, kEndSession, ExchangeStep::command, -1,
     Fault::FailedCall, true,
     "Upgrade failed while closing the programming session: the adaptor did not take the end "
     "session command (0 of 10 bytes, the transfer failed)."},
    {"FinalEndPacketShort", UpgradePhase::closing, 0, kEndSession, ExchangeStep::command, -1,
     Fault::ShortCall, true,
     "Upgrade failed while closing the programming session: the adaptor did not take the end "
     "session command (9 of 10 bytes)."},
    {"FinalEndPacketStopAnswering", UpgradePhase::closing, 0, kEndSession, ExchangeStep::command,
     -1, Fault::StopAnswering, true,
     "Upgrade failed while closing the programming session: the adaptor stopped answering (no "
     "answer within 5 s to the end session command)."},
    // A call that fails part way: the box says what it reported moved.
    {"TestPage0PacketFailsPartWay", UpgradePhase::testing, 1, kWritePage, ExchangeStep::command, 0,
     Fault::FailedPart, false,
     "Upgrade failed while testing the link, session 1 of 11, page 1 of 13: the adaptor did not "
     "take the write page command (5 of 10 bytes, the transfer failed)."},
    {"Session6Page7DataFailsPartWay", UpgradePhase::testing, 6, kWritePage, ExchangeStep::pageData,
     7, Fault::FailedPart, false,
     "Upgrade failed while testing the link, session 6 of 11, page 8 of 13: the adaptor did not "
     "take the page data (256 of 512 bytes, the transfer failed)."},
    {"ErasePage0ReplyFailsPartWay", UpgradePhase::erasing, 0, kErasePage, ExchangeStep::reply, 0,
     Fault::FailedPart, true,
     "Upgrade failed while erasing, page 1 of 13: the adaptor's reply to erase page did not arrive "
     "whole (1 of 3 bytes, the transfer failed)."},
    {"ProgramPage12DataFailsPartWay", UpgradePhase::programming, 0, kWritePage,
     ExchangeStep::pageData, 12, Fault::FailedPart, true,
     "Upgrade failed while programming, page 13 of 13: the adaptor did not take the page data (256 "
     "of 512 bytes, the transfer failed)."},
};

// What the faulty call reports to the program.
qdx::IoResult reportedBy(Fault fault, std::size_t size) {
    // The test compares these values with the IoResult kept in the failure, so they must stay in
    // step with what InMemoryAdaptor hands out for the same fault.
    switch (fault) {
    case Fault::FailedCall:
        return {false, 0};
    case Fault::FailedPart:
        // Integer division, so a 3-byte reply gives 1: the box of ErasePage0ReplyFailsPartWay says
        // "1 of 3 bytes".
        return {false, size / 2};
    case Fault::ShortCall:
        // The call itself reports success and just the count is one too low. The ShortCall rows
        // therefore pass only if the program compares the bytes moved with the size it asked for
        // and does not go by ok alone.
        return {true, size - 1};
    case Fault::StopAnswering:
        // The extra flag is what turns the box text from "did not take" or "did not arrive whole"
        // into "stopped answering".
        return {false, 0, true};
    case Fault::StopAnsweringLost:
        // One more flag than the case above, the one that goes with kReplug; the box's first
        // paragraph is the same for both.
        return {false, 0, true, true};
    }
    // Reached for a value that no case lists, so that path returns a result too.
    return {};
}

// GoogleTest builds a new fixture for each row, so the injected fault, the recorded transfers and
// the window events do not carry over to the next. Members are initialised in the order they are
// declared: calls is computed from image and view is constructed with adaptor, so neither pair may
// be swapped.
class UpgradeFailure : public ::testing::TestWithParam<FailureRow> {
  protected:
    const std::vector<std::uint8_t> image = distinctiveImage();
    const std::vector<ExpectedCall> calls = expectedUpgradeCalls(image);
    InMemoryAdaptor adaptor;
    InMemoryView view{adaptor};
};

// The run stops at the first incomplete exchange, and the box says where, what
// the call reported and what it means for the adaptor, word for word.
TEST_P(UpgradeFailure, StopsThereAndTheBoxSaysWhatItMeans) {
    const FailureRow& row = GetParam();
    const auto at = callOf(calls, row);
    // Fatal, because `at` is dereferenced below. A row that names no call of the run stops here.
    ASSERT_NE(at, calls.end());
    // The number of calls that go well before the broken one; index + 1 is then the number of
    // calls made in all.
    const std::size_t index = static_cast<std::size_t>(at - calls.begin());
    const Transfer& failing = at->transfer;

    // Has to come before the run, which is what meets the fault.
    adaptor.inject(failing.direction, nthOfItsDirection(calls, at), row.fault);
    // The span has a fixed extent of 13 * 512 = 6656 bytes, the part that is programmed. The image
    // is longer, and the count given must equal the extent.
    const auto failure = qdx::runUpgradeExchanges(
        adaptor, view, std::span<const std::uint8_t, 13 * 512>(image.data(), 13 * 512));

    // The failed call is the last one made.
    expectSameSequence(adaptor.transfers(), transfersOf(calls, index + 1));

    // Fatal as well: the checks below dereference failure, which is empty after a run that went
    // through.
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->phase, row.phase);
    EXPECT_EQ(failure->step, row.step);
    EXPECT_EQ(failure->command, row.command);
    EXPECT_EQ(failure->session, row.session);
    EXPECT_EQ(failure->page, row.page);
    // The full size of the broken transfer, however much of it moved: 512 for a page data step
    // whose fault let 256 bytes through.
    EXPECT_EQ(failure->expected, failing.size);
    const qdx::IoResult reported = reportedBy(row.fault, failing.size);
    EXPECT_EQ(failure->io.ok, reported.ok);
    EXPECT_EQ(failure->io.moved, reported.moved);
    EXPECT_EQ(failure->io.timedOut, reported.timedOut);
    EXPECT_EQ(failure->io.lost, reported.lost);
    // Already true in ErasePage0PacketFails, where the first erase packet reported 0 bytes moved:
    // trying to send it is enough.
    EXPECT_EQ(failure->firmwareTouched, row.firmwareTouched);

    // Compared as one string, so the order of the paragraphs and the absence of a further one are
    // checked too.
    EXPECT_EQ(qdx::describeFailure(*failure),
              std::string(row.box) + (row.firmwareTouched ? kIncomplete : kNotChanged) +
                  (row.fault == Fault::StopAnsweringLost ? kReplug : ""));

    // Messages were let in once per page write and erase that completed, and after
    // the failed call the only change to the window is the phase text.
    const auto completedPages =
        static_cast<std::size_t>(std::count_if(calls.begin(), at, [](const ExpectedCall& c) {
            return (c.command == kWritePage || c.command == kErasePage) &&
                   c.step == ExchangeStep::reply;
        }));
    // For Session6Page7DataShort this is 72: five whole sessions of 13 pages and pages 0 to 6 of
    // the sixth. The count stops before `at`, so a page whose own reply is the broken call is not
    // included.
    EXPECT_EQ(view.processCount(), completedPages);
    // back() on an empty vector is undefined, so the test must not go on without an event.
    ASSERT_FALSE(view.events().empty());
    const ViewEvent& last = view.events().back();
    EXPECT_EQ(last.kind, ViewEvent::Kind::PhaseText);
    EXPECT_EQ(last.text, "Failed!");
    // An event carries the number of adaptor calls made before it, so index + 1 puts the text
    // straight after the broken call.
    EXPECT_EQ(last.calls, index + 1);
    // Events with more than index calls behind them came after the failure. For
    // VeryFirstPacketFails index is 0: the events that set up the window carry 0 and are left out,
    // while "Failed!" carries 1. A result of 2 would mean that the bar moved or messages were let
    // in after the fault.
    EXPECT_EQ(std::count_if(view.events().begin(), view.events().end(),
                            [&](const ViewEvent& e) { return e.calls > index; }),
              1);
    EXPECT_EQ(view.phaseText(), "Failed!");
}

// Each row becomes a test of its own, so a failure at one place does not hide the others.
INSTANTIATE_TEST_SUITE_P(EveryPlace, UpgradeFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

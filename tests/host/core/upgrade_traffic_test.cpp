/*
 * Runs whole upgrades without faults against the in-memory adaptor and checks both the bytes on
 * the wire and the changes to the window. The fixture derives the expected calls from the image
 * that the run is given. That list serves as the traffic to compare with and also as a clock for
 * the view, since each window event records how many adaptor calls came before it. Totals and some
 * chosen bar positions are written out as plain numbers besides, which do not depend on the list.
 */
#include "expected_upgrade.h"
#include "in_memory_adaptor.h"
#include "in_memory_view.h"
#include "upgrade_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

namespace {

using namespace qdx::test;
using Kind = ViewEvent::Kind;

class UpgradeExchanges : public ::testing::Test {
  protected:
    // Adds to the records of adaptor and view without clearing them, so a second call within one
    // test continues where the first ended.
    std::optional<qdx::UpgradeFailure> run() {
        return qdx::runUpgradeExchanges(
            adaptor, view, std::span<const std::uint8_t, 13 * 512>(image.data(), 13 * 512));
    }

    // Does not compare the session, so for the testing phase it would give the first session's
    // packet; the callers ask for erasing and programming, which share one session. The result
    // also works as an index into the traffic, because a clean run makes exactly the expected
    // calls.
    std::size_t indexOf(qdx::UpgradePhase phase, std::uint16_t command, int page) const {
        const auto it = std::find_if(calls.begin(), calls.end(), [&](const ExpectedCall& c) {
            return c.phase == phase && c.command == command && c.page == page &&
                   c.step == qdx::ExchangeStep::command;
        });
        // With no match this is calls.size(), so a caller that indexes with it has to check the
        // range.
        return static_cast<std::size_t>(it - calls.begin());
    }

    const std::vector<std::uint8_t> image = distinctiveImage();
    const std::vector<ExpectedCall> calls = expectedUpgradeCalls(image);
    InMemoryAdaptor adaptor;
    InMemoryView view{adaptor};
};

TEST_F(UpgradeExchanges, WireTrafficIsElevenTestSessionsThenOneEraseAndProgramSession) {
    EXPECT_FALSE(run().has_value());
    expectSameSequence(adaptor.transfers(), transfersOf(calls, calls.size()));
}

TEST_F(UpgradeExchanges, CallCountsAndPageContents) {
    ASSERT_FALSE(run().has_value());
    const auto& traffic = adaptor.transfers();

    std::size_t packets = 0, reads = 0;
    std::vector<std::vector<std::uint8_t>> pages;
    for (const auto& t : traffic) {
        if (t.direction == Direction::Read) {
            EXPECT_EQ(t.size, 3u) << "only 3-byte replies are read during an upgrade";
            ++reads;
        } else if (t.size == 10) {
            ++packets;
        } else {
            EXPECT_EQ(t.size, 512u) << "a write is either a packet or one page";
            pages.push_back(t.bytes);
        }
    }
    // Each of the 11 test sessions sends 15 packets (begin, 13 page writes, end), which makes 165.
    // Erasing adds 14 (begin and 13 erases) and programming 14 (13 page writes and end).
    EXPECT_EQ(packets, 193u);
    // End session gets no reply: 11 * 14 = 154 for the tests, 14 for erasing and 13 for
    // programming.
    EXPECT_EQ(reads, 181u);
    // Twelve passes of 13 pages. Fatal, because the loops below index up to pages[155].
    ASSERT_EQ(pages.size(), 156u);

    const std::vector<std::uint8_t> fill(512, 0xFF);
    // The 11 * 13 = 143 test pages come first, which is why the image pages start at pages[143].
    for (std::size_t i = 0; i < 143; ++i) {
        EXPECT_EQ(pages[i], fill) << "test page " << i;
    }
    for (std::size_t k = 0; k < 13; ++k) {
        EXPECT_TRUE(
            std::equal(pages[143 + k].begin(), pages[143 + k].end(), image.begin() + k * 512))
            << "image page " << k;
    }
    // The image's last three pages carry a marker that never reaches the adaptor.
    for (std::size_t tail = 13; tail < 16; ++tail) {
        const std::vector<std::uint8_t> tailPage(image.begin() + tail * 512,
                                                 image.begin() + (tail + 1) * 512);
        EXPECT_EQ(std::count(pages.begin(), pages.end(), tailPage), 0) << "page " << tail;
    }
}

TEST_F(UpgradeExchanges, ProgrammingFollowsTheErasingInTheSameSession) {
    ASSERT_FALSE(run().has_value());
    const auto& traffic = adaptor.transfers();
    const std::size_t lastErase = indexOf(qdx::UpgradePhase::erasing, kErasePage, 12);
    // Also catches a failed search, for which lastErase would be calls.size().
    ASSERT_LT(lastErase + 2, traffic.size());
    // Page 12 lies at 0xE000 + 12 * 512 = 0xF800. The first page write goes back to 0xE000 with
    // nothing but the erase's reply in between, so no session is ended or begun there.
    EXPECT_EQ(traffic[lastErase].bytes, packetBytes(kErasePage, 0xF800));
    EXPECT_EQ(traffic[lastErase + 1], (Transfer{Direction::Read, 3, {}}));
    EXPECT_EQ(traffic[lastErase + 2].bytes, packetBytes(kWritePage, 0xE000));

    std::size_t begins = 0, ends = 0;
    for (const auto& t : traffic) {
        begins += t.bytes == packetBytes(kBeginSession, 0);
        ends += t.bytes == packetBytes(kEndSession, 0);
    }
    // Eleven test sessions and the one that erasing and programming share; a separate session for
    // programming would give 13.
    EXPECT_EQ(begins, 12u);
    EXPECT_EQ(ends, 12u);
    EXPECT_EQ(traffic.back().bytes, packetBytes(kEndSession, 0));
}

// The whole life of the bar and the phase text, each change pinned to the adaptor
// call it follows.
std::vector<ViewEvent> expectedViewEvents(const std::vector<ExpectedCall>& calls,
                                          std::size_t eraseBegin, std::size_t programBegin) {
    // An entry holds the kind, the text, the position asked for, the position and maximum after
    // the change, and the adaptor calls made so far. The maximum is 100 until the run sets it to
    // 120.
    std::vector<ViewEvent> events = {
        {Kind::PhaseText, "Testing...", 0, 0, 100, 0},
        {Kind::BarPosition, "", 0, 0, 100, 0},
        {Kind::BarMax, "", 120, 0, 120, 0},
    };
    int position = 0, maximum = 120;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // Carries i and not i + 1, because the text changes before call i is made.
        if (i == eraseBegin) {
            events.push_back({Kind::PhaseText, "Erase...", 0, position, maximum, i});
        }
        if (i == programBegin) {
            // The position returns to 0 while the maximum is still 120. The order counts in the
            // comparison, as each event records both values.
            events.push_back({Kind::BarPosition, "", 0, 0, maximum, i});
            maximum = 12;
            position = 0;
            events.push_back({Kind::BarMax, "", 12, 0, 12, i});
            events.push_back({Kind::PhaseText, "Program...", 0, 0, 12, i});
        }
        const auto& c = calls[i];
        if (c.command == kWritePage && c.step == qdx::ExchangeStep::reply) {
            // The bar stops at its maximum. From the 121st test page on, 121 is requested and 120
            // stays; the 13th programming page requests 13 and gets 12.
            const int requested = position + 1;
            position = std::min(requested, maximum);
            events.push_back({Kind::BarPosition, "", requested, position, maximum, i + 1});
            events.push_back({Kind::ProcessMessages, "", 0, position, maximum, i + 1});
        }
        // Each erase is answered by messages let in, with the bar left as it is.
        if (c.command == kErasePage && c.step == qdx::ExchangeStep::reply) {
            events.push_back({Kind::ProcessMessages, "", 0, position, maximum, i + 1});
        }
    }
    return events;
}

TEST_F(UpgradeExchanges, BarAndPhaseTextFollowThePages) {
    ASSERT_FALSE(run().has_value());
    const std::size_t eraseBegin = indexOf(qdx::UpgradePhase::erasing, kBeginSession, -1);
    const std::size_t programBegin = indexOf(qdx::UpgradePhase::programming, kWritePage, 0);
    expectSameSequence(view.events(), expectedViewEvents(calls, eraseBegin, programBegin));

    // The same facts, stated directly: messages let in after each of the 156 page
    // writes and each of the 13 erases, the bar still while pages are erased.
    EXPECT_EQ(view.processCount(), 156u + 13u);
    std::vector<int> afterEachPage;
    std::vector<std::string> texts;
    std::size_t erasesAnswered = 0;
    for (const auto& e : view.events()) {
        // The last erase's messages come right before the programming pass begins.
        const bool erasing = e.calls > eraseBegin && e.calls < programBegin;
        // The reply to the last erase is call programBegin - 1, so its event carries programBegin.
        // The bar and text changes that open the programming pass carry the same number, which is
        // why erasing leaves it out and this condition adds it for messages alone.
        if (e.kind == Kind::ProcessMessages && (erasing || e.calls == programBegin)) {
            ++erasesAnswered;
            EXPECT_EQ(e.position, 120) << "the bar moved while pages were erased";
        } else if (e.kind == Kind::ProcessMessages) {
            afterEachPage.push_back(e.position);
        }
        if (e.kind == Kind::PhaseText) {
            texts.push_back(e.text);
        }
        EXPECT_FALSE(erasing && e.kind != Kind::ProcessMessages) << testing::PrintToString(e);
    }
    EXPECT_EQ(erasesAnswered, 13u);
    EXPECT_EQ(texts, (std::vector<std::string>{"Testing...", "Erase...", "Program..."}));
    ASSERT_EQ(afterEachPage.size(), 156u);
    // Entry n belongs to page write n + 1: entries 0 to 142 are test pages and 143 to 155
    // programmed ones.
    EXPECT_EQ(afterEachPage[118], 119);
    EXPECT_EQ(afterEachPage[119], 120) << "full from the 120th test page on";
    EXPECT_EQ(afterEachPage[142], 120);
    EXPECT_EQ(afterEachPage[143], 1) << "the programming pass starts from an empty bar";
    EXPECT_EQ(afterEachPage[153], 11);
    EXPECT_EQ(afterEachPage[154], 12) << "full at the 12th programming page";
    EXPECT_EQ(afterEachPage[155], 12);

    EXPECT_EQ(view.phaseText(), "Program...");
    EXPECT_EQ(view.position(), 12);
    EXPECT_EQ(view.maximum(), 12);
}

TEST_F(UpgradeExchanges, ASecondRunStartsAgainFromAnEmptyTestBar) {
    ASSERT_FALSE(run().has_value());
    const std::size_t firstRunEvents = view.events().size();
    const std::size_t firstRunCalls = adaptor.transfers().size();
    ASSERT_FALSE(run().has_value());

    // Keeps the three events copied below within the vector.
    ASSERT_GE(view.events().size(), firstRunEvents + 3);
    const std::vector<ViewEvent> restart(view.events().begin() + firstRunEvents,
                                         view.events().begin() + firstRunEvents + 3);
    // The second run finds the bar as the first left it, at 12 of 12, so the text event still
    // shows those values and the maximum stays 12 until BarMax.
    const std::vector<ViewEvent> expected = {
        {Kind::PhaseText, "Testing...", 0, 12, 12, firstRunCalls},
        {Kind::BarPosition, "", 0, 0, 12, firstRunCalls},
        {Kind::BarMax, "", 120, 0, 120, firstRunCalls},
    };
    EXPECT_EQ(restart, expected);
    EXPECT_EQ(adaptor.transfers().size(), 2 * firstRunCalls);
}

} // namespace

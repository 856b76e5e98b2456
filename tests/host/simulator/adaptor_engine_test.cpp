/*
 * Feeds the simulated adaptor one host write at a time and checks the answer in hand, with no
 * window, device or driver between. The engine keeps its session, the page data still due, the
 * flash and its counters from write to write, so the order of blocks in a test is part of what it
 * tests: begin opens a session, a write packet announces 512 bytes, the data follows, end closes.
 * The tests go from input the protocol forbids, through flash and replies, to planned faults and
 * one whole upgrade, mostly reading the result from the response and the rest from the engine's
 * state.
 */
#include "adaptor_engine.h"
#include "engine_test_support.h"
#include "geometry.h"
#include "upgrade_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

using namespace qdx::test;
using qdx::sim::AdaptorEngine;
using qdx::sim::AfterReply;
using qdx::sim::EngineOptions;
using qdx::sim::FaultMode;
using qdx::sim::FlashBytes;
using qdx::sim::RejectReason;

constexpr std::uint32_t page(std::size_t k) {
    return qdx::pageAddress(k);
}

// ---- Off-protocol input -------------------------------------------------------

enum class Before { Idle, InSession, DataDue };

// One forbidden write: the state the engine is brought to first, the block sent there, and the
// reason it must be refused with. The same block can be right in one state and wrong in another,
// as a write packet is in a session and while data is due.
struct OffProtocolRow {
    const char* name;
    Before before;
    Block block;
    RejectReason reason;
};

// A legal block is 10 bytes (a packet) or 512 (page data), so 522 is the two sent as one. Pages
// lie 0x200 apart from 0xE000, and 0xDE00, 0xFA00 and 0x1E000 are all multiples of 0x200, so only
// the range check can refuse them. 0x1E000 cut to 16 bits would be 0xE000, a good page, so that
// row also needs the whole 32-bit address compared. Page data sent while idle is both unannounced
// and outside a session; the row fixes that the first of these is reported.
const OffProtocolRow kOffProtocol[] = {
    {"empty write", Before::Idle, Block{}, RejectReason::BlockSize},
    {"9 bytes", Before::InSession, Block(9, 0x55), RejectReason::BlockSize},
    {"11 bytes", Before::Idle, Block(11, 0), RejectReason::BlockSize},
    {"511 bytes of data", Before::DataDue, Block(511, 0), RejectReason::BlockSize},
    {"513 bytes of data", Before::DataDue, Block(513, 0), RejectReason::BlockSize},
    {"packet joined to its data", Before::InSession, Block(522, 0), RejectReason::BlockSize},
    {"unknown code", Before::InSession, packet(0x1234), RejectReason::UnknownCode},
    {"code byte-swapped", Before::InSession, packet(0x5520, page(0)), RejectReason::UnknownCode},
    {"version query with Arg1 0", Before::Idle, packet(qdx::cmdQueryVersion),
     RejectReason::BadArguments},
    {"version query with an address", Before::Idle, packet(qdx::cmdQueryVersion, 4, 1),
     RejectReason::BadArguments},
    {"begin with an address", Before::Idle, packet(qdx::cmdBeginSession, page(0)),
     RejectReason::BadArguments},
    {"erase with Arg4 set", Before::InSession, packet(qdx::cmdErasePage, page(1), 0, 0, 0, 1),
     RejectReason::BadArguments},
    {"end with Arg1 set", Before::InSession, packet(qdx::cmdEndSession, 0, 1),
     RejectReason::BadArguments},
    {"erase below the area", Before::InSession, packet(qdx::cmdErasePage, 0xDE00),
     RejectReason::AddressOutside},
    {"write just past the area", Before::InSession, packet(qdx::cmdWritePage, 0xFA00),
     RejectReason::AddressOutside},
    {"erase far above the area", Before::InSession, packet(qdx::cmdErasePage, 0x0001E000),
     RejectReason::AddressOutside},
    {"erase mid-page", Before::InSession, packet(qdx::cmdErasePage, 0xE100),
     RejectReason::AddressUnaligned},
    {"write off by one", Before::InSession, packet(qdx::cmdWritePage, 0xE201),
     RejectReason::AddressUnaligned},
    {"write outside a session", Before::Idle, packet(qdx::cmdWritePage, page(0)),
     RejectReason::OutsideSession},
    {"erase outside a session", Before::Idle, packet(qdx::cmdErasePage, page(12)),
     RejectReason::OutsideSession},
    {"end outside a session", Before::Idle, packet(qdx::cmdEndSession),
     RejectReason::OutsideSession},
    {"page data with nothing announced", Before::InSession, pageOf(0x00),
     RejectReason::DataWithoutCommand},
    {"page data outside a session", Before::Idle, pageOf(0x00), RejectReason::DataWithoutCommand},
    {"end where data was due", Before::DataDue, packet(qdx::cmdEndSession),
     RejectReason::PacketForData},
    {"version query where data was due", Before::DataDue, queryVersion(),
     RejectReason::PacketForData},
    {"second write where data was due", Before::DataDue, packet(qdx::cmdWritePage, page(1)),
     RejectReason::PacketForData},
};

// What a refused write must leave alone. The flash is held by value, so a later write to the
// engine cannot alter the snapshot taken before it. The packet and reject counters are left out on
// purpose: a refused packet still moves them.
struct Snapshot {
    FlashBytes flash;
    bool inSession;
    bool dataDue;
    std::uint64_t pages;
    std::uint64_t replies;

    explicit Snapshot(const AdaptorEngine& e)
        : flash(e.flash().bytes()), inSession(e.inSession()), dataDue(e.pageDataDue()),
          pages(e.counters().pages), replies(e.counters().replies) {}
    bool operator==(const Snapshot&) const = default;
};

// The write packet for DataDue is accepted only inside a session, so begin has to go first. Page 3
// stays announced, with its data never sent.
void bringTo(AdaptorEngine& engine, Before before) {
    if (before == Before::Idle) {
        return;
    }
    feedAccepted(engine, {packet(qdx::cmdBeginSession)});
    if (before == Before::DataDue) {
        feedAccepted(engine, {packet(qdx::cmdWritePage, page(3))});
    }
}

TEST(OffProtocolInput, IsRejectedWithItsReasonAndChangesNothing) {
    for (const auto& row : kOffProtocol) {
        SCOPED_TRACE(row.name);
        // A fresh engine for each row keeps the states apart and lets the reject count below be
        // exactly 1.
        AdaptorEngine engine(EngineOptions{});
        bringTo(engine, row.before);
        const Snapshot before(engine);

        const auto response = engine.onHostWrite(row.block);

        ASSERT_TRUE(response.rejection.has_value());
        EXPECT_EQ(response.rejection->reason, row.reason);
        EXPECT_FALSE(response.rejection->text.empty());
        EXPECT_TRUE(response.reply.empty());
        // A refusal neither answers nor hangs up: the connection stays usable for the next write.
        EXPECT_EQ(response.after, AfterReply::Continue);
        EXPECT_EQ(Snapshot(engine), before);
        EXPECT_EQ(engine.counters().rejects, 1u);
        // The same refusal is kept in the engine's own list, so it can be read after the response
        // is gone.
        ASSERT_EQ(engine.rejections().size(), 1u);
        EXPECT_EQ(engine.rejections()[0].reason, row.reason);
        EXPECT_EQ(engine.rejections()[0].text, response.rejection->text);
    }
}

// The wording is compared in full: sizes are decimal, command codes four hex digits and addresses
// eight, so 0xFA00 shows as 0000FA00. The session is opened before the last write so that the
// address is the one thing wrong with it.
TEST(OffProtocolInput, ReasonTextNamesTheOffendingValue) {
    AdaptorEngine engine(EngineOptions{});
    EXPECT_EQ(engine.onHostWrite(Block(7, 0)).rejection->text,
              "write of 7 bytes is no packet or page");
    EXPECT_EQ(engine.onHostWrite(packet(0xBEEF)).rejection->text, "unknown command BEEF");
    feedAccepted(engine, {packet(qdx::cmdBeginSession)});
    EXPECT_EQ(engine.onHostWrite(packet(qdx::cmdErasePage, 0xFA00)).rejection->text,
              "address 0000FA00 outside the firmware area");
}

// A refused packet must not cancel the announcement before it. Page 2 is erased first because
// programming can only clear bits: 0x5A reads back as 0x5A over 0xFF, but might not over old data.
TEST(OffProtocolInput, AnnouncedPageDataStillArrivesAfterARejectedPacket) {
    AdaptorEngine engine(EngineOptions{});
    feedAccepted(engine, {packet(qdx::cmdBeginSession), packet(qdx::cmdErasePage, page(2)),
                          packet(qdx::cmdWritePage, page(2))});
    ASSERT_TRUE(engine.onHostWrite(packet(qdx::cmdEndSession)).rejection.has_value());
    const auto response = engine.onHostWrite(pageOf(0x5A));
    EXPECT_FALSE(response.rejection.has_value());
    EXPECT_EQ(response.reply.size(), qdx::AckReplySize);
    EXPECT_EQ(engine.flash().page(2)[0], 0x5A);
}

// ---- Flash ---------------------------------------------------------------------

std::vector<std::uint8_t> toVector(std::span<const std::uint8_t, qdx::PageSize> page) {
    return {page.begin(), page.end()};
}

// Fills a page with rising bytes that wrap after 255: from 3 they run 3 to 255, then 0, 1, 2, 3
// again, so each value comes twice in 512 bytes. Neighbouring bytes differ, which shows data that
// landed shifted by one.
Block counting(std::uint8_t start) {
    Block data(qdx::PageSize);
    std::iota(data.begin(), data.end(), start);
    return data;
}

TEST(Flash, EraseThenProgramGivesTheDataOnThatPageOnly) {
    AdaptorEngine engine(EngineOptions{});
    const FlashBytes initial = engine.flash().bytes();
    const Block data = counting(3);
    feedAccepted(engine, {packet(qdx::cmdBeginSession), packet(qdx::cmdErasePage, page(5)),
                          packet(qdx::cmdWritePage, page(5)), data});
    EXPECT_EQ(toVector(engine.flash().page(5)), data);
    // The other pages are compared with their content before the session, which catches an erase
    // or a write that spills over into a neighbour.
    for (std::size_t k = 0; k < qdx::FirmwarePageCount; ++k) {
        if (k != 5) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(std::equal(engine.flash().page(k).begin(), engine.flash().page(k).end(),
                                   initial.begin() + k * qdx::PageSize));
        }
    }
}

TEST(Flash, EraseSetsThePageToFF) {
    AdaptorEngine engine(EngineOptions{});
    feedAccepted(engine, {packet(qdx::cmdBeginSession), packet(qdx::cmdErasePage, page(12))});
    EXPECT_EQ(toVector(engine.flash().page(12)), Block(qdx::PageSize, 0xFF));
}

// A 1 bit leaves the flash bit as it is, so writing 0xFF over unerased data keeps it whole.
// Treating a write as a plain copy would fail here.
TEST(Flash, ProgrammingFFOverDataChangesNothing) {
    AdaptorEngine engine(EngineOptions{});
    const FlashBytes initial = engine.flash().bytes();
    feedAccepted(engine, {packet(qdx::cmdBeginSession)});
    for (std::size_t k = 0; k < qdx::FirmwarePageCount; ++k) {
        feedAccepted(engine, {packet(qdx::cmdWritePage, page(k)), pageOf(0xFF)});
    }
    EXPECT_EQ(engine.flash().bytes(), initial);
}

// Programming works as a bitwise AND with what is there. The erased 0xFF takes 0xF0 and becomes
// 0xF0; 0x3C on top, with no erase between, gives 0xF0 & 0x3C = 0x30.
TEST(Flash, ProgrammingWithoutEraseOnlyClearsBits) {
    AdaptorEngine engine(EngineOptions{});
    const Block first(qdx::PageSize, 0xF0);
    const Block second(qdx::PageSize, 0x3C);
    feedAccepted(engine, {packet(qdx::cmdBeginSession), packet(qdx::cmdErasePage, page(0)),
                          packet(qdx::cmdWritePage, page(0)), first,
                          packet(qdx::cmdWritePage, page(0)), second});
    EXPECT_EQ(toVector(engine.flash().page(0)), Block(qdx::PageSize, 0x30));
}

// The pattern has to make mistakes visible. With no 0xFF in it an erased byte can be told from an
// untouched one, and since its first two bytes and its first two pages differ, data read from the
// wrong place there does not match by chance.
TEST(Flash, OldFirmwareIsNotErasedFlash) {
    const FlashBytes old = qdx::sim::oldFirmwarePattern();
    EXPECT_EQ(std::count(old.begin(), old.end(), 0xFF), 0);
    EXPECT_NE(old[0], old[1]);
    EXPECT_FALSE(std::equal(old.begin(), old.begin() + qdx::PageSize, old.begin() + qdx::PageSize));
}

TEST(Flash, StartsFromTheGivenContent) {
    FlashBytes initial{};
    initial.fill(0x11);
    AdaptorEngine engine(EngineOptions{}, initial);
    EXPECT_EQ(engine.flash().bytes(), initial);
}

// ---- Replies -------------------------------------------------------------------

TEST(Replies, ComeExactlyWhereTheCommandTableSaysWithTheChosenBytes) {
    EngineOptions options;
    // These two values are chosen to be unlike each other, so that swapped bytes would show; they
    // come back as the last two bytes of the version reply.
    options.versionByte6 = 0x12;
    options.versionByte7 = 0x85;
    AdaptorEngine engine(options);
    struct Step {
        const char* name;
        Block block;
        Block reply;
    };
    // One engine takes these in order, so each step relies on the session and announcement left by
    // those before it. The empty replies matter: a write packet is answered only after its data,
    // and end is not answered at all. A version query is allowed inside a session and does not
    // close it.
    const Step steps[] = {
        {"version", queryVersion(), {0x06, 0x9C, 0xA5, 'Q', 'D', 'X', 0x12, 0x85}},
        {"begin", packet(qdx::cmdBeginSession), {0x06, 0x55, 0xAA}},
        {"erase", packet(qdx::cmdErasePage, page(4)), {0x06, 0x55, 0x40}},
        {"write", packet(qdx::cmdWritePage, page(4)), {}},
        {"page data", pageOf(0x42), {0x06, 0x55, 0x20}},
        {"version in a session", queryVersion(), {0x06, 0x9C, 0xA5, 'Q', 'D', 'X', 0x12, 0x85}},
        {"end", packet(qdx::cmdEndSession), {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const auto response = engine.onHostWrite(step.block);
        EXPECT_FALSE(response.rejection.has_value());
        EXPECT_FALSE(response.fault.has_value());
        EXPECT_EQ(response.after, AfterReply::Continue);
        EXPECT_EQ(response.reply, step.reply);
    }
    // Seven blocks went in, one of them page data, which leaves 6 packets. The write packet and
    // end have no reply, so 7 - 2 = 5 replies.
    EXPECT_EQ(engine.counters().packets, 6u);
    EXPECT_EQ(engine.counters().pages, 1u);
    EXPECT_EQ(engine.counters().replies, 5u);
    EXPECT_EQ(engine.counters().rejects, 0u);
    EXPECT_FALSE(engine.inSession());
}

TEST(Sessions, EndAndPowerLossBothCloseTheSession) {
    AdaptorEngine engine(EngineOptions{});
    feedAccepted(engine, {packet(qdx::cmdBeginSession)});
    EXPECT_TRUE(engine.inSession());
    feedAccepted(engine, {packet(qdx::cmdEndSession)});
    EXPECT_FALSE(engine.inSession());

    feedAccepted(engine, {packet(qdx::cmdBeginSession), packet(qdx::cmdWritePage, page(1))});
    EXPECT_TRUE(engine.pageDataDue());
    // Losing power has to drop the announced page along with the session; were it kept, the data
    // sent next would be programmed instead of refused.
    engine.powerOff();
    EXPECT_FALSE(engine.inSession());
    EXPECT_FALSE(engine.pageDataDue());
    EXPECT_EQ(engine.onHostWrite(pageOf(0)).rejection->reason, RejectReason::DataWithoutCommand);
}

// ---- Faults --------------------------------------------------------------------

AdaptorEngine withFaults(std::vector<qdx::sim::FaultPlan> faults) {
    EngineOptions options;
    options.faults = std::move(faults);
    return AdaptorEngine(options);
}

// A plan with no code counts packets of any kind from 1, so number 3 is index 2 here, the erase of
// page 1. HangUp and StopAnswering both send nothing and differ only in what the caller is told to
// do afterwards.
TEST(Faults, FireAtTheNthPacketOverall) {
    struct Row {
        FaultMode mode;
        std::size_t replySize;
        AfterReply after;
    };
    const Row rows[] = {
        {FaultMode::ShortReply, 2, AfterReply::Continue},
        {FaultMode::HangUp, 0, AfterReply::CloseConnection},
        {FaultMode::StopAnswering, 0, AfterReply::Continue},
        {FaultMode::Unplug, 0, AfterReply::Unplug},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(qdx::sim::faultModeName(row.mode)));
        auto engine = withFaults({{row.mode, std::nullopt, 3}});
        // All four commands are normally acknowledged with 3 bytes, so a short reply is 2 and an
        // unaffected one is easy to tell.
        const Block blocks[] = {packet(qdx::cmdBeginSession), packet(qdx::cmdErasePage, page(0)),
                                packet(qdx::cmdErasePage, page(1)),
                                packet(qdx::cmdErasePage, page(2))};
        for (std::size_t i = 0; i < std::size(blocks); ++i) {
            const auto response = engine.onHostWrite(blocks[i]);
            if (i == 2) {
                ASSERT_TRUE(response.fault.has_value());
                EXPECT_EQ(response.fault->mode, row.mode);
                EXPECT_EQ(response.fault->packet, 3u);
                EXPECT_EQ(response.reply.size(), row.replySize);
                EXPECT_EQ(response.after, row.after);
            } else {
                // The packet after the fault is answered as usual even for HangUp and Unplug: the
                // engine reports the action in the response and leaves carrying it out to its
                // caller.
                EXPECT_FALSE(response.fault.has_value());
                EXPECT_EQ(response.reply.size(), qdx::AckReplySize);
            }
        }
        // The command itself was carried out; only its answer was spoiled.
        EXPECT_EQ(engine.flash().page(1)[0], 0xFF);
    }
}

// A write packet has no reply to spoil, so its fault waits for the page data. Page data is not
// counted as a packet: begin is 1, the first write 2 and the second write 3, the number the fault
// carries although it fires on the data.
TEST(Faults, FireAtTheNthPacketOfACodeAfterItsPageData) {
    auto engine = withFaults({{FaultMode::HangUp, qdx::cmdWritePage, 2}});
    feedAccepted(engine,
                 {packet(qdx::cmdBeginSession), packet(qdx::cmdWritePage, page(0)), pageOf(0xFF)});
    const auto packetResponse = engine.onHostWrite(packet(qdx::cmdWritePage, page(1)));
    EXPECT_FALSE(packetResponse.fault.has_value());
    EXPECT_TRUE(packetResponse.reply.empty());
    const auto dataResponse = engine.onHostWrite(pageOf(0xFF));
    ASSERT_TRUE(dataResponse.fault.has_value());
    EXPECT_EQ(dataResponse.fault->packet, 3u);
    EXPECT_EQ(dataResponse.after, AfterReply::CloseConnection);
    EXPECT_TRUE(dataResponse.reply.empty());
    // Only the second one.
    feedAccepted(engine, {packet(qdx::cmdWritePage, page(2))});
    EXPECT_FALSE(engine.onHostWrite(pageOf(0xFF)).fault.has_value());
}

// Each plan counts its own code, so both can be number 1. The version reply loses its last byte, 7
// of 8 left. End is never answered and no data follows it, so its fault fires on the packet
// itself, the third after the query and begin.
TEST(Faults, ShortVersionReplyAndUnplugOnEndSession) {
    auto engine = withFaults({{FaultMode::ShortReply, qdx::cmdQueryVersion, 1},
                              {FaultMode::Unplug, qdx::cmdEndSession, 1}});
    const auto version = engine.onHostWrite(queryVersion());
    EXPECT_EQ(version.reply.size(), qdx::VersionReplySize - 1);
    feedAccepted(engine, {packet(qdx::cmdBeginSession)});
    const auto end = engine.onHostWrite(packet(qdx::cmdEndSession));
    ASSERT_TRUE(end.fault.has_value());
    EXPECT_EQ(end.fault->mode, FaultMode::Unplug);
    EXPECT_EQ(end.fault->packet, 3u);
    EXPECT_EQ(end.after, AfterReply::Unplug);
}

// A refused packet uses up its number, and a fault planned for it does not fire. Begin is
// therefore packet 2 and meets the second plan, giving 2 of its 3 bytes; were refusals left
// uncounted, it would be packet 1.
TEST(Faults, ARejectedPacketCountsButIsNotAnswered) {
    auto engine = withFaults(
        {{FaultMode::ShortReply, std::nullopt, 1}, {FaultMode::ShortReply, std::nullopt, 2}});
    const auto rejected = engine.onHostWrite(packet(qdx::cmdEndSession));
    EXPECT_TRUE(rejected.rejection.has_value());
    EXPECT_FALSE(rejected.fault.has_value());
    const auto next = engine.onHostWrite(packet(qdx::cmdBeginSession));
    ASSERT_TRUE(next.fault.has_value());
    EXPECT_EQ(next.fault->packet, 2u);
    EXPECT_EQ(next.reply.size(), 2u);
}

// ---- A whole upgrade -----------------------------------------------------------

TEST(WholeUpgrade, LeavesTheImagePagesInFlash) {
    AdaptorEngine engine(EngineOptions{});
    FlashBytes image{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        // i * 13 alone repeats every 256 bytes. Mixing in i >> 8 makes each 256-byte stretch
        // different, so pages written to the wrong place cannot pass for the right ones.
        image[i] = static_cast<std::uint8_t>((i * 13) ^ (i >> 8));
    }
    // Every write is taken, and each reply the run expects is the acknowledgement of
    // its command, given right after the write it answers.
    std::size_t reads = 0;
    std::vector<std::uint8_t> lastReply;
    for (const auto& step : qdx::test::upgradeSteps(image)) {
        // Steps marked '>' are host writes and the others are reads, which have to find the reply
        // of the write just before them.
        if (step.direction == '>') {
            const auto response = engine.onHostWrite(step.bytes);
            ASSERT_FALSE(response.rejection.has_value()) << response.rejection->text;
            lastReply = response.reply;
            continue;
        }
        EXPECT_EQ(lastReply, qdx::test::ackBytes(step.command));
        // Emptied so that a second read with no write between would find nothing and fail.
        lastReply.clear();
        ++reads;
    }

    EXPECT_EQ(engine.flash().bytes(), image);
    // 156 pages need 156 write packets. Of the 181 replies 156 answer page data, so 25 answer
    // other packets, and 193 - 156 - 25 = 12 packets, the session ends, go unanswered.
    EXPECT_EQ(engine.counters().packets, 193u);
    EXPECT_EQ(engine.counters().pages, 156u);
    EXPECT_EQ(engine.counters().replies, 181u);
    // Equal to the reply count, so no reply is left unread. The loop alone would miss one, since
    // the next write simply replaces lastReply.
    EXPECT_EQ(reads, 181u);
    EXPECT_EQ(engine.counters().rejects, 0u);
    EXPECT_FALSE(engine.inSession());
}

} // namespace

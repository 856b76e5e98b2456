/*
 * Checks how the version text is made from the adaptor's 8-byte reply, and what happens when the
 * exchange breaks. One table feeds byte pairs to the conversion directly and then through a
 * scripted adaptor, which also shows that the first six bytes have no effect. A second table
 * breaks the packet or the reply and expects no version from queryVersion and "V?" from
 * queryVersionText. Both compare the recorded traffic with two shared lists, the whole exchange
 * and the packet alone.
 */
#include "expected_upgrade.h"
#include "in_memory_adaptor.h"
#include "version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qdx::test::Direction;
using qdx::test::Fault;
using qdx::test::InMemoryAdaptor;
using qdx::test::Transfer;

// Gives all six leading bytes the same value, so a test can change them without touching the two
// that count.
std::vector<std::uint8_t> reply(std::uint8_t prefix, std::uint8_t byte6, std::uint8_t byte7) {
    return {prefix, prefix, prefix, prefix, prefix, prefix, byte6, byte7};
}

// Must be defined before kPacketOnly, which copies its first element during start-up.
const std::vector<Transfer> kWholeExchange = {
    {Direction::Write, 10, qdx::test::packetBytes(qdx::test::kQueryVersion, 0, 1)},
    {Direction::Read, 8, {}},
};

struct VersionRow {
    std::uint8_t byte6;
    std::uint8_t byte7;
    const char* text;
};

// byte6 is the low part of the number, the lower seven bits of byte7 are the high part, and the
// top bit of byte7 adds the R. So 0x2C, 0x81 gives 44 + 1 * 256 = 300 and "V300R", and the largest
// number is 32767.
const VersionRow kWorkedExamples[] = {
    {0x05, 0x00, "V5"},     {0x2C, 0x01, "V300"},    {0x2C, 0x81, "V300R"}, {0x00, 0x80, "V0R"},
    {0xFF, 0x7F, "V32767"}, {0xFF, 0xFF, "V32767R"}, {0x00, 0x00, "V0"},    {0x00, 0x01, "V256"},
};

class WorkedExample : public ::testing::TestWithParam<VersionRow> {};

TEST_P(WorkedExample, VersionText) {
    const VersionRow& row = GetParam();
    EXPECT_EQ(qdx::versionText(row.byte6, row.byte7), row.text);
}

TEST_P(WorkedExample, OneQueryPacketOneEightByteReadAndOnlyBytesSixAndSevenCount) {
    const VersionRow& row = GetParam();
    // Bytes 0-5 all clear, then all set: the text must not change.
    for (const std::uint8_t prefix : {0x00, 0xFF}) {
        SCOPED_TRACE(prefix);
        // A new adaptor for each prefix, so its record holds one exchange and can be compared
        // whole.
        InMemoryAdaptor adaptor;
        adaptor.scriptReply(reply(prefix, row.byte6, row.byte7));
        EXPECT_EQ(qdx::queryVersionText(adaptor), row.text);
        EXPECT_EQ(adaptor.transfers(), kWholeExchange);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, WorkedExample, ::testing::ValuesIn(kWorkedExamples),
                         [](const ::testing::TestParamInfo<VersionRow>& info) {
                             // The texts double as test names, so a new row needs a text that is
                             // unique and has no punctuation.
                             return std::string(info.param.text);
                         });

// After a packet the adaptor did not get whole no read is made: it would never be
// answered.
const std::vector<Transfer> kPacketOnly(kWholeExchange.begin(), kWholeExchange.begin() + 1);

struct BrokenExchange {
    const char* name;
    Direction direction;
    Fault fault;
    // Points at one of the two lists at namespace scope, which outlive the tests.
    const std::vector<Transfer>* traffic;
};

void PrintTo(const BrokenExchange& row, std::ostream* os) {
    *os << row.name;
}

const BrokenExchange kBrokenExchanges[] = {
    {"FailedPacketWrite", Direction::Write, Fault::FailedCall, &kPacketOnly},
    {"ShortPacketWrite", Direction::Write, Fault::ShortCall, &kPacketOnly},
    {"StopAnsweringAtThePacket", Direction::Write, Fault::StopAnswering, &kPacketOnly},
    {"FailedRead", Direction::Read, Fault::FailedCall, &kWholeExchange},
    {"SevenByteRead", Direction::Read, Fault::ShortCall, &kWholeExchange},
    {"StopAnsweringAtTheReply", Direction::Read, Fault::StopAnswering, &kWholeExchange},
};

class BrokenVersionExchange : public ::testing::TestWithParam<BrokenExchange> {
  protected:
    // An adaptor that would answer V300R but for the row's fault.
    InMemoryAdaptor faulty() const {
        InMemoryAdaptor adaptor;
        adaptor.scriptReply(reply(0x11, 0x2C, 0x81));
        // The exchange has one write and one read, so the fault always counts 1 and the direction
        // alone picks the call.
        adaptor.inject(GetParam().direction, 1, GetParam().fault);
        return adaptor;
    }
};

TEST_P(BrokenVersionExchange, GivesNoVersionAndTheWindowShowsUnknown) {
    InMemoryAdaptor adaptor = faulty();
    EXPECT_EQ(qdx::queryVersion(adaptor), std::nullopt);
    EXPECT_EQ(adaptor.transfers(), *GetParam().traffic);

    // The query is run again through the other function on a second adaptor, since the first has
    // already recorded its transfers.
    InMemoryAdaptor again = faulty();
    EXPECT_EQ(qdx::queryVersionText(again), "V?");
    EXPECT_EQ(again.transfers(), *GetParam().traffic);
}

INSTANTIATE_TEST_SUITE_P(EveryFault, BrokenVersionExchange, ::testing::ValuesIn(kBrokenExchanges),
                         [](const ::testing::TestParamInfo<BrokenExchange>& info) {
                             return std::string(info.param.name);
                         });

// The control for the table above: the same adaptor without the fault.
TEST(QueryVersion, AWholeExchangeGivesTheVersion) {
    // Shows that the script in faulty() is a valid answer, so the missing version in the table's
    // rows comes from the fault.
    InMemoryAdaptor answering;
    answering.scriptReply(reply(0x11, 0x2C, 0x81));
    EXPECT_EQ(qdx::queryVersion(answering), std::optional<std::string>("V300R"));
    EXPECT_EQ(answering.transfers(), kWholeExchange);
}

} // namespace

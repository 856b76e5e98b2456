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

std::vector<std::uint8_t> reply(std::uint8_t prefix, std::uint8_t byte6, std::uint8_t byte7) {
    return {prefix, prefix, prefix, prefix, prefix, prefix, byte6, byte7};
}

const std::vector<Transfer> kWholeExchange = {
    {Direction::Write, 10, qdx::test::packetBytes(qdx::test::kQueryVersion, 0, 1)},
    {Direction::Read, 8, {}},
};

struct VersionRow {
    std::uint8_t byte6;
    std::uint8_t byte7;
    const char* text;
};

const VersionRow kWorkedExamples[] = {
    {0x05, 0x00, "V5"},     {0x2C, 0x01, "V300"},    {0x2C, 0x81, "V300R"}, {0x00, 0x80, "V0R"},
    {0xFF, 0x7F, "V32767"}, {0xFF, 0xFF, "V32767R"}, {0x00, 0x00, "V0"},    {0x00, 0x01, "V256"},
};

TEST(VersionText, WorkedExamples) {
    for (const auto& row : kWorkedExamples) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(qdx::versionText(row.byte6, row.byte7), row.text);
    }
}

TEST(QueryVersion, OneQueryPacketOneEightByteReadAndOnlyBytesSixAndSevenCount) {
    for (const auto& row : kWorkedExamples) {
        SCOPED_TRACE(row.text);
        // Bytes 0-5 all clear, then all set: the text must not change.
        for (const std::uint8_t prefix : {0x00, 0xFF}) {
            InMemoryAdaptor adaptor;
            adaptor.scriptReply(reply(prefix, row.byte6, row.byte7));
            EXPECT_EQ(qdx::queryVersionText(adaptor), row.text);
            EXPECT_EQ(adaptor.transfers(), kWholeExchange);
        }
    }
}

TEST(QueryVersion, UnknownWhenTheExchangeIsNotWhole) {
    struct Row {
        const char* name;
        Direction direction;
        Fault fault;
        std::vector<Transfer> traffic;
    };
    // After a packet the adaptor did not get whole no read is made: it would never
    // be answered.
    const std::vector<Transfer> packetOnly(kWholeExchange.begin(), kWholeExchange.begin() + 1);
    const Row rows[] = {
        {"failed packet write", Direction::Write, Fault::FailedCall, packetOnly},
        {"short packet write", Direction::Write, Fault::ShortCall, packetOnly},
        {"failed read", Direction::Read, Fault::FailedCall, kWholeExchange},
        {"seven-byte read", Direction::Read, Fault::ShortCall, kWholeExchange},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        InMemoryAdaptor adaptor;
        adaptor.scriptReply(reply(0x11, 0x2C, 0x81));
        adaptor.inject(row.direction, 1, row.fault);
        EXPECT_EQ(qdx::queryVersionText(adaptor), "V?");
        EXPECT_EQ(adaptor.transfers(), row.traffic);
    }
}

TEST(QueryVersion, NothingWhenTheAdaptorStopsAnswering) {
    struct Row {
        const char* name;
        Direction direction;
        std::vector<Transfer> traffic;
    };
    const std::vector<Transfer> packetOnly(kWholeExchange.begin(), kWholeExchange.begin() + 1);
    const Row rows[] = {
        {"packet not taken in time", Direction::Write, packetOnly},
        {"no reply in time", Direction::Read, kWholeExchange},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        InMemoryAdaptor adaptor;
        adaptor.scriptReply(reply(0x11, 0x2C, 0x81));
        adaptor.injectResult(row.direction, 1, qdx::IoResult{false, 0, true});
        EXPECT_EQ(qdx::queryVersion(adaptor), std::nullopt);
        EXPECT_EQ(adaptor.transfers(), row.traffic);
    }
    InMemoryAdaptor answering;
    answering.scriptReply(reply(0x11, 0x2C, 0x81));
    EXPECT_EQ(qdx::queryVersion(answering), std::optional<std::string>("V300R"));
}

} // namespace

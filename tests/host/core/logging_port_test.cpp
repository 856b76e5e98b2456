// What the logging port tells the log about a run: the sessions and passes with
// their pages and bytes, and the failed transfer named as the failure box names it.
#include "logging_port.h"

#include "expected_upgrade.h"
#include "in_memory_adaptor.h"
#include "in_memory_view.h"
#include "support_log.h"
#include "texts.h"
#include "upgrade_sequence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using qdx::test::Direction;
using qdx::test::Fault;
using qdx::test::InMemoryAdaptor;
using qdx::test::InMemoryView;
using ::testing::Contains;
using ::testing::HasSubstr;

class RecordedLog final : public qdx::LogSink {
  public:
    void writeLine(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

class LoggedRun : public ::testing::Test {
  protected:
    std::optional<qdx::UpgradeFailure> run() {
        qdx::LoggingPort port(adaptor, log, [] { return 31u; });
        return qdx::runUpgradeExchanges(
            port, view,
            std::span<const std::uint8_t, qdx::ProgrammedSize>(image.data(), qdx::ProgrammedSize));
    }

    const std::vector<std::uint8_t> image = qdx::test::distinctiveImage();
    InMemoryAdaptor adaptor;
    InMemoryView view{adaptor};
    RecordedLog log;
};

TEST_F(LoggedRun, ASuccessLogsEverySessionAndBothPasses) {
    ASSERT_FALSE(run().has_value());
    // Begin 10 + reply 3, 13 pages of packet 10, data 512 and reply 3, end 10.
    const std::vector<std::string> expectedTail = {
        "session 12 begins",
        "erase pass begins in session 12",
        "erase pass ends: 13 pages erased, 182 bytes moved",
        "programming pass begins in session 12",
        "programming pass ends: 13 pages written, 6835 bytes moved",
        "session 12 ends, 7017 bytes moved",
    };
    ASSERT_GE(log.lines.size(), expectedTail.size());
    EXPECT_EQ(std::vector<std::string>(log.lines.end() - 6, log.lines.end()), expectedTail);
    for (int s = 1; s <= 11; ++s) {
        const std::string n = std::to_string(s);
        EXPECT_THAT(log.lines, Contains("session " + n + " begins"));
        EXPECT_THAT(log.lines, Contains("test session " + n +
                                        " ends: 13 pages written, 6848 "
                                        "bytes moved"));
    }
    EXPECT_EQ(log.lines.size(), 11u * 3 + 6);
}

// The transfer that fails, and the pages it names.
struct FaultRow {
    const char* name;
    Direction direction;
    std::size_t nth;
    Fault fault;
    const char* line; // the failure line the log must hold, word for word
};

void PrintTo(const FaultRow& row, std::ostream* os) {
    *os << row.name;
}

class LoggedFailure : public LoggedRun, public ::testing::WithParamInterface<FaultRow> {};

// The page and the bytes the box names, as "page n of 13" and "m of e bytes".
std::vector<std::string> namedInBox(const std::string& box) {
    std::vector<std::string> named;
    static const std::regex Figures(R"((page \d+ of 13)|(\d+ of \d+ bytes))");
    for (std::sregex_iterator it(box.begin(), box.end(), Figures), end; it != end; ++it) {
        named.push_back(it->str());
    }
    return named;
}

TEST_P(LoggedFailure, NamesThePageAndBytesOfTheBox) {
    const FaultRow& row = GetParam();
    adaptor.inject(row.direction, row.nth, row.fault);
    const auto failure = run();
    ASSERT_TRUE(failure.has_value());
    ASSERT_THAT(log.lines, Contains(std::string(row.line)));
    const std::string box = qdx::describeFailure(*failure);
    for (const std::string& figure : namedInBox(box)) {
        EXPECT_THAT(row.line, HasSubstr(figure)) << box;
    }
    // Nothing is logged after the failure but the pass it stopped.
    const auto at = std::find(log.lines.begin(), log.lines.end(), row.line);
    EXPECT_LE(log.lines.end() - at, 3);
    EXPECT_THAT(log.lines.back(), HasSubstr("stopped"));
}

// A test session writes begin, 13 x (packet, data), end: 28 writes; it reads 14
// replies. The 12th session writes begin 309, erase packets 310..322, then
// 13 x (packet, data); it reads 155, erase replies 156..168, page replies 169..181.
INSTANTIATE_TEST_SUITE_P(
    Faults, LoggedFailure,
    ::testing::Values(
        FaultRow{"FirstPacket", Direction::Write, 1, Fault::FailedCall,
                 "write failed: the begin session command: 0 of 10 bytes, error 31"},
        FaultRow{"TestPage8DataPartWay", Direction::Write, 2 + 2 * 7 + 1, Fault::FailedPart,
                 "write failed: the page data, page 8 of 13: 256 of 512 bytes, error 31"},
        FaultRow{"ErasePage3ReplyShort", Direction::Read, 11 * 14 + 1 + 3, Fault::ShortCall,
                 "read failed: the reply to erase page, page 3 of 13: 2 of 3 bytes"},
        FaultRow{"ProgramPage5DataStops", Direction::Write, 11 * 28 + 1 + 13 + 2 * 4 + 2,
                 Fault::StopAnswering,
                 "write failed: the page data, page 5 of 13: 0 of 512 bytes, no answer within 5 "
                 "s, error 31"},
        FaultRow{"ProgramPage13ReplyLost", Direction::Read, 11 * 14 + 1 + 13 + 13,
                 Fault::StopAnsweringLost,
                 "read failed: the reply to write page, page 13 of 13: 0 of 3 bytes, no answer "
                 "within 5 s, error 31, the driver kept the transfer"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

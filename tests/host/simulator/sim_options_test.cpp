/*
 * Checks how the simulator's command line becomes a SimOptions, or an OptionError with a message
 * when any part of it is wrong. Parsing returns one or the other, so tests of good lines go
 * through a helper that unwraps the options and tests of bad ones look at the error directly.
 */
#include "sim_options.h"

#include <gtest/gtest.h>

namespace {

using qdx::sim::OptionError;
using qdx::sim::SimOptions;

// Reports a refused line as a failure and hands back default options, so the test goes on to its
// own checks instead of ending in the exception std::get would throw.
SimOptions parsed(const std::vector<std::string>& args) {
    auto result = qdx::sim::parseSimOptions(args);
    if (auto* error = std::get_if<OptionError>(&result)) {
        ADD_FAILURE() << error->message;
        return {};
    }
    return std::get<SimOptions>(result);
}

TEST(SimOptions, DefaultsAreOneAdaptorPluggedWithVersion2C81) {
    const auto options = parsed({});
    EXPECT_EQ(options.version, 0x2C81);
    // Byte 6 is the high half of the version and byte 7 the low half: 0x2C81 gives 0x2C and 0x81.
    EXPECT_EQ(qdx::sim::versionByte6(options.version), 0x2C);
    EXPECT_EQ(qdx::sim::versionByte7(options.version), 0x81);
    EXPECT_FALSE(options.secondVersion.has_value());
    EXPECT_FALSE(options.busy);
    EXPECT_FALSE(options.unplugged);
    EXPECT_FALSE(options.cleanup);
    EXPECT_TRUE(options.faults.empty());
}

TEST(SimOptions, ReadsEveryOption) {
    const auto options = parsed(
        {"--log",         "a.log", "--flash-out",      "out.bin", "--flash-in", "in.bin",
         "--version",     "1285",  "--second-version", "2c80",    "--busy",     "--unplugged",
         "--reply-delay", "25",    "--fault",          "short@3", "--fault",    "unplug@2055:7",
         "--parent-pid",  "4242",  "--cleanup"});
    EXPECT_EQ(options.logPath, "a.log");
    EXPECT_EQ(options.flashOutPath, "out.bin");
    EXPECT_EQ(options.flashInPath, "in.bin");
    EXPECT_EQ(options.version, 0x1285);
    EXPECT_EQ(options.secondVersion, std::optional<std::uint16_t>(0x2C80));
    EXPECT_TRUE(options.busy);
    EXPECT_TRUE(options.unplugged);
    EXPECT_EQ(options.replyDelayMs, 25u);
    ASSERT_EQ(options.faults.size(), 2u);
    EXPECT_EQ(options.faults[1].code, std::optional<std::uint16_t>(0x2055));
    EXPECT_EQ(options.parentPid, std::optional<std::uint32_t>(4242));
    EXPECT_TRUE(options.cleanup);
}

TEST(SimOptions, RefusesBadCommandLines) {
    // Covers a missing value, a version of the wrong length or with a prefix, numbers with a sign
    // or a unit, and words that are no option.
    const std::vector<std::vector<std::string>> bad = {
        {"--version"},
        {"--version", "2C8"},
        {"--version", "0x2C81"},
        {"--fault", "short"},
        {"--reply-delay", "-1"},
        {"--reply-delay", "5ms"},
        {"--parent-pid", "abc"},
        {"--frobnicate"},
        {"extra"},
        {"--second-version", "GGGG"},
    };
    for (const auto& args : bad) {
        // The first row has no second argument, hence the size check before args[1] is read.
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        const auto result = qdx::sim::parseSimOptions(args);
        ASSERT_TRUE(std::holds_alternative<OptionError>(result));
        EXPECT_FALSE(std::get<OptionError>(result).message.empty());
    }
}

} // namespace

// Upgrades that the adaptor breaks off: the run stops at the first failed exchange,
// says where and what it means for the adaptor, and the window then shows what is
// really connected.
#include "upgrade_fixture.h"

namespace qdx::e2e::upgrade {
namespace {

using form1::Label5Id;

constexpr wchar_t kIncomplete[] =
    L"The adaptor's firmware is incomplete. Run the upgrade again before you use the adaptor.";
constexpr wchar_t kNotChanged[] = L"The adaptor's firmware was not changed.";

bool contains(const std::wstring& text, std::wstring_view part) {
    return text.find(part) != std::wstring::npos;
}

struct FailureCase {
    const char* name;
    std::string fault;
    std::uint16_t code; // the packet the fault answers
    int nth;            // which one of that code
    bool unplugs;       // else the reply comes one byte short
    std::wstring_view phase;
    bool firmwareTouched;
};

// Each row in a fresh fixture: its own simulator, program and temporary file.
class UpgradeFailureTest : public UpgradeTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpgradeFailureTest, FirstFailedExchangeEndsTheRunWithAnHonestBox) {
    const FailureCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(withFault(c.fault)));
    ASSERT_NO_FATAL_FAILURE(confirm(IDOK));

    const HWND box = waitForBox(90s);
    ASSERT_NE(box, nullptr) << "no box at the end of the run";
    const auto info = readBox(box);
    ASSERT_NE(info.text, kSuccessText) << "a failed run reported success";
    EXPECT_EQ(info.text.rfind(L"Upgrade failed ", 0), 0u) << uidrive::toUtf8(info.text);
    EXPECT_TRUE(contains(info.text, c.phase)) << uidrive::toUtf8(info.text);
    EXPECT_TRUE(contains(info.text, c.firmwareTouched ? kIncomplete : kNotChanged))
        << uidrive::toUtf8(info.text);
    EXPECT_FALSE(contains(info.text, c.firmwareTouched ? kNotChanged : kIncomplete))
        << uidrive::toUtf8(info.text);
    expectPlainErrorBox(info);
    EXPECT_EQ(text(Label5Id), L"Failed!");
    if (c.unplugs) {
        EXPECT_NO_THROW(screenshot("upgrade-failure"));
    }

    // Nothing went out after the failed exchange.
    ExpectedTraffic expected = startupOnly();
    expected.upgradeRun(image);
    expected.cutAtReplyTo(c.code, c.nth, c.unplugs ? 0 : 2);
    EXPECT_EQ(differences(traffic(), expected), "");

    ASSERT_NO_FATAL_FAILURE(press(box, IDOK));
    EXPECT_TRUE(uidrive::waitUntil([&] { return !tempImageExists(); }, 10s))
        << "C:\\upgrade.tmp left behind";
    EXPECT_FALSE(boxOnceIdle()) << "another box after the failure box";
    EXPECT_EQ(text(Label5Id), L"Failed!");
    if (c.unplugs) {
        EXPECT_TRUE(sawEvent("unplugged", 10s));
        expectAbsentState();
        EXPECT_EQ(differences(traffic(), expected), "");
    } else {
        // Reconnected, and the version read on the new connection.
        EXPECT_TRUE(sawEvent("opened 2", 10s));
        expected.versionQuery();
        EXPECT_TRUE(waitForTrafficLines(expected.lines().size(), 10s));
        EXPECT_EQ(differences(traffic(), expected), "");
        EXPECT_TRUE(uidrive::waitUntil([&] { return enabled(form1::BitBtn3Id); }, 10s));
        expectPresentState();
    }
}

// Write page 150 is the 7th page of the programming pass (143 test pages before it).
INSTANTIATE_TEST_SUITE_P(
    Rows, UpgradeFailureTest,
    ::testing::Values(FailureCase{"UnpluggedWhileProgramming", "unplug@2055:150", kWritePage, 150,
                                  true, L"while programming, page 7 of 13", true},
                      FailureCase{"ShortReplyInTheSecondTestSession", "short@2055:20", kWritePage,
                                  20, false,
                                  L"while testing the link, session 2 of 11, page 7 of 13", false},
                      FailureCase{"ShortReplyToTheBeginOfTheErasePass", "short@AA55:12",
                                  kBeginSession, 12, false, L"while erasing:", false},
                      FailureCase{"ShortReplyToTheFirstErase", "short@4055:1", kErasePage, 1, false,
                                  L"while erasing, page 1 of 13", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qdx::e2e::upgrade

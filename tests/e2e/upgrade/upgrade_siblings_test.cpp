// The adaptor's other applications are closed, in their fixed order, before the
// upgrade sends anything; one that is still there after its limit (hung, or
// ignoring WM_CLOSE) may hold the adaptor, so the upgrade stops before it extracts
// or sends anything.
#include "upgrade_fixture.h"

#include "flash_memory.h"

namespace qdx::e2e::upgrade {
namespace {

using UpgradeSiblingsTest = UpgradeTest;

// Each close came while only the start-up query (one host write) was in the log.
std::vector<SiblingClose> allClosedBeforeTheSession() {
    std::vector<SiblingClose> closes;
    for (const wchar_t* title : kSiblingTitles) {
        closes.push_back({title, 1});
    }
    return closes;
}

TEST_F(UpgradeSiblingsTest, SiblingWindowsCloseInOrderBeforeAnyTraffic) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_NO_FATAL_FAILURE(startSiblings());
    ASSERT_NO_FATAL_FAILURE(confirm(IDOK));
    ASSERT_NO_FATAL_FAILURE(expectSuccessfulRun());

    EXPECT_EQ(siblingCloses(), allClosedBeforeTheSession());
    EXPECT_EQ(siblingWindowsOpen(), 0);
    EXPECT_EQ(differences(traffic(), oneUpgrade(image)), "");
}

// A sibling that stays, whether it hangs inside its WM_CLOSE or takes it and stays
// open: nothing is extracted or sent, and the window is ready for another try.
struct StayingSibling {
    const char* name;
    SiblingAnswer answer;
};

class SiblingThatStaysTest : public UpgradeTest,
                             public ::testing::WithParamInterface<StayingSibling> {};

TEST_P(SiblingThatStaysTest, StopsTheUpgradeBeforeAnythingIsSent) {
    const std::wstring staying = kSiblingTitles[2];
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_NO_FATAL_FAILURE(startSiblings(staying, GetParam().answer));
    ASSERT_NO_FATAL_FAILURE(confirm(IDOK));

    const HWND box = waitForBox(30s);
    ASSERT_NE(box, nullptr) << "no box about the window that stayed";
    const auto info = readBox(box);
    EXPECT_NE(info.text.find(L"\"" + staying + L"\""), std::wstring::npos)
        << uidrive::toUtf8(info.text);
    EXPECT_NE(info.text.find(kStillOpenRequest), std::wstring::npos);
    expectPlainErrorBox(info);
    ASSERT_NO_FATAL_FAILURE(press(box, IDOK));
    EXPECT_FALSE(boxOnceIdle()) << "another box";

    // Every sibling was still asked, in order; only the one that stays is left.
    EXPECT_EQ(siblingCloses(), allClosedBeforeTheSession());
    EXPECT_NE(uidrive::findTopLevel(staying, siblings->pid()), nullptr)
        << "the window went away: it did not really stay";
    EXPECT_EQ(siblingWindowsOpen(), 1);
    EXPECT_EQ(differences(traffic(), startupOnly()), "");
    EXPECT_FALSE(tempImageExists()) << "C:\\upgrade.tmp written although the run stopped";
    EXPECT_EQ(text(form1::Label5Id), L"");
    expectPresentState();
    // The program still answers and ends cleanly, the adaptor's flash untouched.
    ASSERT_NO_FATAL_FAILURE(finish());
    const auto untouched = qdx::sim::oldFirmwarePattern();
    EXPECT_EQ(sim->flashOut(), std::optional<Bytes>(Bytes(untouched.begin(), untouched.end())));
}

INSTANTIATE_TEST_SUITE_P(UpgradeSiblings, SiblingThatStaysTest,
                         ::testing::Values(StayingSibling{"Hung", SiblingAnswer::hangs},
                                           StayingSibling{"IgnoresClose",
                                                          SiblingAnswer::staysOpen}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qdx::e2e::upgrade

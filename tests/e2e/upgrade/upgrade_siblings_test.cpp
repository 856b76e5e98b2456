// The adaptor's other applications are closed, in their fixed order, before the
// upgrade sends anything; one that is still there after its limit may hold the
// adaptor, so the upgrade stops before it extracts or sends anything.
#include "upgrade_fixture.h"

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

TEST_F(UpgradeSiblingsTest, HungSiblingStopsTheUpgradeBeforeAnythingIsSent) {
    const std::wstring hung = kSiblingTitles[2];
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_NO_FATAL_FAILURE(startSiblings(hung));
    ASSERT_NO_FATAL_FAILURE(confirm(IDOK));

    const HWND box = waitForBox(30s);
    ASSERT_NE(box, nullptr) << "no box about the window that stayed";
    const auto info = readBox(box);
    EXPECT_NE(info.text.find(L"\"" + hung + L"\""), std::wstring::npos)
        << uidrive::toUtf8(info.text);
    EXPECT_NE(info.text.find(L"Close it and try again"), std::wstring::npos);
    expectPlainErrorBox(info);
    ASSERT_NO_FATAL_FAILURE(press(box, IDOK));
    EXPECT_FALSE(boxOnceIdle()) << "another box";

    // Every sibling was still asked, in order; only the hung one stayed.
    EXPECT_EQ(siblingCloses(), allClosedBeforeTheSession());
    EXPECT_NE(uidrive::findTopLevel(hung, siblings->pid()), nullptr)
        << "the hung window went away: it did not really hang";
    EXPECT_EQ(siblingWindowsOpen(), 1);
    EXPECT_EQ(differences(traffic(), startupOnly()), "");
    EXPECT_FALSE(tempImageExists()) << "C:\\upgrade.tmp written although the run stopped";
    EXPECT_EQ(text(form1::Label5Id), L"");
    expectPresentState();
}

} // namespace
} // namespace qdx::e2e::upgrade

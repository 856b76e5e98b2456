// The adaptor's other applications are closed, in their fixed order, before the
// upgrade sends anything; one that has stopped answering does not stop it.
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

TEST_F(UpgradeSiblingsTest, HungSiblingIsPassedOver) {
    const std::wstring hung = kSiblingTitles[2];
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_NO_FATAL_FAILURE(startSiblings(hung));
    ASSERT_NO_FATAL_FAILURE(confirm(IDOK));
    ASSERT_NO_FATAL_FAILURE(expectSuccessfulRun());

    // The hung one took the message and never came back; those after it were still
    // asked, in order, before the session.
    EXPECT_EQ(siblingCloses(), allClosedBeforeTheSession());
    EXPECT_NE(uidrive::findTopLevel(hung, siblings->pid()), nullptr)
        << "the hung window went away: it did not really hang";
    EXPECT_EQ(siblingWindowsOpen(), 1);
    EXPECT_EQ(differences(traffic(), oneUpgrade(image)), "");
}

} // namespace
} // namespace qdx::e2e::upgrade

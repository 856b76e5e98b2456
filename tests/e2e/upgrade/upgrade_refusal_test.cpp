// Upgrades that must not reach the adaptor at all: cancelled, the adaptor gone
// while the confirmation was open, or no good image to program.
#include "upgrade_fixture.h"

namespace qdx::e2e::upgrade {
namespace {

using form1::BitBtn3Id;
using form1::Label5Id;

using UpgradeRefusalTest = UpgradeTest;

TEST_F(UpgradeRefusalTest, CancelLeavesEverythingAsItWas) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_NO_FATAL_FAILURE(startSiblings());
    ASSERT_NO_FATAL_FAILURE(confirm(IDCANCEL));

    EXPECT_FALSE(boxOnceIdle()) << "a box after Cancel";
    EXPECT_EQ(differences(traffic(), startupOnly()), "");
    EXPECT_FALSE(tempImageExists()) << "C:\\upgrade.tmp written after Cancel";
    EXPECT_TRUE(siblingCloses().empty()) << "a sibling window was asked to close";
    EXPECT_EQ(siblingWindowsOpen(), 5);
    expectPresentState();
    EXPECT_EQ(text(Label5Id), L"");
    EXPECT_FALSE(sawEvent("closed 1"));
}

TEST_F(UpgradeRefusalTest, AdaptorGoneDuringTheConfirmationStopsBeforeAnythingHappens) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_NO_FATAL_FAILURE(startSiblings());
    ASSERT_TRUE(uidrive::clickButton(window, BitBtn3Id));
    const HWND confirmation = waitForBox(20s);
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(readBox(confirmation).text, kConfirmText);

    // The device change is handled in full while the box is open.
    sim->unplug();
    ASSERT_TRUE(sawEvent("unplugged", 20s));
    ASSERT_TRUE(uidrive::waitUntil([&] { return text(form1::Label14Id).empty(); }, 10s));
    expectAbsentState();

    ASSERT_NO_FATAL_FAILURE(press(confirmation, IDOK));
    const HWND box = waitForBox(20s);
    ASSERT_NE(box, nullptr) << "no box after OK without an adaptor";
    const auto info = readBox(box);
    EXPECT_EQ(info.text.rfind(L"No Quillodex is connected", 0), 0u) << uidrive::toUtf8(info.text);
    expectPlainErrorBox(info);
    ASSERT_NO_FATAL_FAILURE(press(box, IDOK));

    EXPECT_FALSE(boxOnceIdle()) << "another box";
    EXPECT_TRUE(siblingCloses().empty()) << "a sibling window was asked to close";
    EXPECT_EQ(siblingWindowsOpen(), 5);
    EXPECT_FALSE(tempImageExists()) << "C:\\upgrade.tmp written without an adaptor";
    EXPECT_EQ(text(Label5Id), L"");
    expectAbsentState();
    EXPECT_EQ(differences(traffic(), startupOnly()), "");
}

// What is in the way of the image in C:\upgrade.tmp.
enum class Obstacle { Directory, StaleFileHeldForReading };

struct ObstacleCase {
    const char* name;
    Obstacle obstacle;
};

// Each row in a fresh fixture: its own simulator, program and temporary file.
class NoGoodImageTest : public UpgradeTest, public ::testing::WithParamInterface<ObstacleCase> {};

TEST_P(NoGoodImageTest, NothingReachesTheAdaptor) {
    const ObstacleCase& c = GetParam();
    Bytes stale = image;
    stale[100] ^= 0x5A;
    win::unique_hfile holder;
    if (c.obstacle == Obstacle::Directory) {
        ASSERT_TRUE(::CreateDirectoryW(kTempImage, nullptr));
    } else {
        {
            win::unique_hfile file(::CreateFileW(kTempImage, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(file);
            DWORD written = 0;
            ASSERT_TRUE(::WriteFile(file.get(), stale.data(), static_cast<DWORD>(stale.size()),
                                    &written, nullptr));
        }
        holder.reset(::CreateFileW(kTempImage, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder);
    }
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_NO_FATAL_FAILURE(confirm(IDOK));

    const HWND extraction = waitForBox(20s);
    ASSERT_NE(extraction, nullptr) << "no error box from the extraction";
    const auto error = readBox(extraction);
    EXPECT_EQ(error.caption, L"资源错误");
    EXPECT_EQ(error.text, L"找不到资源数据！\r\nU/QDX");
    ASSERT_NO_FATAL_FAILURE(press(extraction, IDOK));

    const HWND box = waitForBox(20s);
    ASSERT_NE(box, nullptr) << "no box saying the image could not be prepared";
    const auto info = readBox(box);
    EXPECT_EQ(info.text.rfind(L"The firmware image could not be prepared", 0), 0u)
        << uidrive::toUtf8(info.text);
    EXPECT_EQ(info.caption, L"");
    EXPECT_EQ(info.owner, nullptr);
    EXPECT_EQ(info.icon, uidrive::IconKind::error);
    ASSERT_NO_FATAL_FAILURE(press(box, IDOK));

    EXPECT_FALSE(boxOnceIdle()) << "another box";
    EXPECT_TRUE(enabled(BitBtn3Id)) << "Upgrade not enabled again";
    expectPresentState();
    EXPECT_EQ(differences(traffic(), startupOnly()), "");
    if (c.obstacle == Obstacle::Directory) {
        const DWORD attributes = ::GetFileAttributesW(kTempImage);
        EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u) << "the directory was replaced";
    } else {
        EXPECT_EQ(readFileBytes(kTempImage), std::optional<Bytes>(stale));
    }

    // The run is over: device changes are honoured again.
    sim->broadcast();
    EXPECT_TRUE(sawEvent("closed 1", 10s)) << "a device change after the run was dropped";
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, NoGoodImageTest,
    ::testing::Values(ObstacleCase{"ADirectoryOfThatName", Obstacle::Directory},
                      // The extraction cannot replace it; the old bytes must not be programmed.
                      ObstacleCase{"AnOldFileHeldOpenForReading",
                                   Obstacle::StaleFileHeldForReading}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qdx::e2e::upgrade

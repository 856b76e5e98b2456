// Upgrades that must not reach the adaptor at all: cancelled, the adaptor gone
// while the confirmation was open, or no good image to program (something else at
// C:\upgrade.tmp: a directory, an old file held open, read-only or not shared).
#include "upgrade_fixture.h"

#include "flash_memory.h"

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
    EXPECT_EQ(info.text.rfind(kNoAdaptorPrefix, 0), 0u) << uidrive::toUtf8(info.text);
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
enum class Obstacle { Directory, StaleFileHeldForReading, ReadOnlyStaleFile, HeldWithoutSharing };

struct ObstacleCase {
    const char* name;
    Obstacle obstacle;
};

// Writes `bytes` to C:\upgrade.tmp, sharing nothing meanwhile.
bool writeTemporaryImage(const Bytes& bytes) {
    win::unique_hfile file(::CreateFileW(kTemporaryImage, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file &&
           ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                       nullptr) &&
           written == bytes.size();
}

// Each row in a fresh fixture: its own simulator, program and temporary file.
class NoGoodImageTest : public UpgradeTest, public ::testing::WithParamInterface<ObstacleCase> {};

TEST_P(NoGoodImageTest, NothingReachesTheAdaptor) {
    const ObstacleCase& c = GetParam();
    Bytes stale = image;
    stale[100] ^= 0x5A;
    // Another process's handle, as far as the program can tell.
    win::unique_hfile holder;
    switch (c.obstacle) {
    case Obstacle::Directory:
        ASSERT_TRUE(::CreateDirectoryW(kTemporaryImage, nullptr));
        break;
    case Obstacle::StaleFileHeldForReading:
        ASSERT_TRUE(writeTemporaryImage(stale));
        holder.reset(::CreateFileW(kTemporaryImage, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder);
        break;
    case Obstacle::ReadOnlyStaleFile:
        ASSERT_TRUE(writeTemporaryImage(stale));
        ASSERT_TRUE(::SetFileAttributesW(kTemporaryImage, FILE_ATTRIBUTE_READONLY));
        break;
    case Obstacle::HeldWithoutSharing: {
        holder.reset(::CreateFileW(kTemporaryImage, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder);
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(holder.get(), stale.data(), static_cast<DWORD>(stale.size()),
                                &written, nullptr));
        break;
    }
    }
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_NO_FATAL_FAILURE(confirm(IDOK));

    const HWND extraction = waitForBox(20s);
    ASSERT_NE(extraction, nullptr) << "no error box from the extraction";
    const auto error = readBox(extraction);
    EXPECT_EQ(error.text, kResourceErrorText);
    // The extraction's box belongs to the application window.
    expectBox(error, {kResourceErrorCaption, true, uidrive::IconKind::error, {IDOK}});
    ASSERT_NO_FATAL_FAILURE(press(extraction, IDOK));

    const HWND box = waitForBox(20s);
    ASSERT_NE(box, nullptr) << "no box saying the image could not be prepared";
    const auto info = readBox(box);
    EXPECT_EQ(info.text.rfind(kNotPreparedPrefix, 0), 0u) << uidrive::toUtf8(info.text);
    expectPlainErrorBox(info);
    ASSERT_NO_FATAL_FAILURE(press(box, IDOK));

    EXPECT_FALSE(boxOnceIdle()) << "another box";
    EXPECT_TRUE(enabled(BitBtn3Id)) << "Upgrade not enabled again";
    expectPresentState();
    EXPECT_EQ(differences(traffic(), startupOnly()), "");
    // What was in the way is still there, unchanged.
    holder.reset();
    const DWORD attributes = ::GetFileAttributesW(kTemporaryImage);
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << "C:\\upgrade.tmp was deleted";
    if (c.obstacle == Obstacle::Directory) {
        EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u) << "the directory was replaced";
    } else {
        EXPECT_EQ(readFileBytes(kTemporaryImage), std::optional<Bytes>(stale));
    }
    if (c.obstacle == Obstacle::ReadOnlyStaleFile) {
        EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u) << "made writable";
    }

    // The run is over: device changes are honoured again.
    sim->broadcast();
    EXPECT_TRUE(sawEvent("closed 1", 10s)) << "a device change after the run was dropped";
    // The program ends cleanly, the adaptor's flash untouched.
    ASSERT_NO_FATAL_FAILURE(finish());
    const auto untouched = qdx::sim::oldFirmwarePattern();
    EXPECT_EQ(sim->flashOut(), std::optional<Bytes>(Bytes(untouched.begin(), untouched.end())));
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, NoGoodImageTest,
    ::testing::Values(ObstacleCase{"ADirectoryOfThatName", Obstacle::Directory},
                      // The extraction cannot replace it; the old bytes must not be programmed.
                      ObstacleCase{"AnOldFileHeldOpenForReading",
                                   Obstacle::StaleFileHeldForReading},
                      ObstacleCase{"AReadOnlyOldFile", Obstacle::ReadOnlyStaleFile},
                      ObstacleCase{"AnOldFileHeldWithoutSharing", Obstacle::HeldWithoutSharing}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qdx::e2e::upgrade

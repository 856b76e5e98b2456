/*
 * Puts the shared steps of the upgrade tests in one place: a clean start, a running program with a
 * present adaptor, optional sibling windows, and the checks around a successful run. A test calls
 * start first, then startSiblings if it wants them, since the siblings are given the log path of
 * the simulator that start brings up. The sibling process reports back through a record file,
 * which siblingCloses parses. The checks on the temporary image during and after a run go through
 * its Unix path, while set-up uses the Windows path.
 */
#include "upgrade_fixture.h"

#include <sstream>

namespace qdx::e2e::upgrade {
namespace {

using form1::BitBtn3Id;
using form1::Image1Id;
using form1::Label14Id;
using form1::Label5Id;

std::wstring siblingRecordPath() {
    return outPath(L"sibling-closes.txt");
}

} // namespace

void UpgradeTest::SetUp() {
    // The path is fixed, so a file left by an earlier test would otherwise pass for this run's
    // image. A failed assertion here keeps the test body from running, though TearDown still runs.
    removeTemporaryImage();
    ASSERT_EQ(::GetFileAttributesW(kTemporaryImage), INVALID_FILE_ATTRIBUTES)
        << "C:\\upgrade.tmp is left from elsewhere and cannot be removed";
    ::DeleteFileW(siblingRecordPath().c_str());
    ASSERT_NO_THROW(image = firmwareImage());
}

void UpgradeTest::TearDown() {
    // The program first: it holds the adaptor and may hold the temporary file.
    program.reset();
    // Does nothing when the test never called startSiblings.
    siblings.reset();
    RunTest::TearDown();
}

void UpgradeTest::start(SimulatorOptions options, const std::vector<std::wstring>& args,
                        std::wstring_view versionText) {
    if (options.version.empty()) {
        options.version = kVersionBytes;
    }
    ASSERT_NO_FATAL_FAILURE(startProgram(std::move(options), args));
    ASSERT_TRUE(waitForText(Label14Id, versionText, 20s))
        << "Label14 shows \"" << uidrive::toUtf8(text(Label14Id)) << "\"";
    ASSERT_TRUE(sim->waitForEvent("opened 1"));
    // Waiting for both lines first keeps the comparison below from failing on a query that is
    // still under way.
    ASSERT_TRUE(waitForTrafficLines(2, 10s));
    EXPECT_EQ(differences(traffic(), startupOnly()), "");
    EXPECT_TRUE(enabled(BitBtn3Id));
}

ExpectedTraffic UpgradeTest::startupOnly() const {
    ExpectedTraffic expected;
    expected.versionQuery();
    return expected;
}

void UpgradeTest::startSiblings(std::wstring_view oddTitle, SiblingAnswer oddAnswer) {
    std::vector<std::wstring> args{siblingRecordPath(), sim->logPath()};
    // With no odd title no flag is passed, and oddAnswer has no effect.
    if (!oddTitle.empty()) {
        args.insert(args.end(), {oddAnswer == SiblingAnswer::hangs ? L"--hung" : L"--stays",
                                 std::wstring(oddTitle)});
    }
    siblings.emplace(binPath(L"qdx_sibling_apps.exe"), args, ChildOptions::piped());
    ASSERT_EQ(siblings->readLine(20s), "ready");
    ASSERT_EQ(siblingWindowsOpen(), 5);
}

// Each record line is a title, a tab and a count: "Name", tab, "1" becomes {Name, 1}. A missing
// record gives an empty list, which is how tests see that no window was asked to close; SetUp
// deletes the old record so that this holds.
std::vector<SiblingClose> UpgradeTest::siblingCloses() const {
    std::vector<SiblingClose> closes;
    const auto bytes = readFileBytes(siblingRecordPath());
    if (!bytes) {
        return closes;
    }
    std::istringstream lines(std::string(bytes->begin(), bytes->end()));
    std::string line;
    while (std::getline(lines, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) {
            ADD_FAILURE() << "malformed record line: " << line;
            continue;
        }
        closes.push_back({uidrive::fromUtf8(line.substr(0, tab)), std::stoi(line.substr(tab + 1))});
    }
    return closes;
}

// Needs startSiblings to have run, because siblings is dereferenced unchecked. Matching on the
// process id keeps out windows of the same title in other processes.
int UpgradeTest::siblingWindowsOpen() const {
    int open = 0;
    for (const wchar_t* title : kSiblingTitles) {
        if (uidrive::findTopLevel(title, siblings->pid()) != nullptr) {
            ++open;
        }
    }
    return open;
}

void UpgradeTest::expectSuccessfulRun(const char* screenshotName) {
    const HWND box = waitForBox(90s);
    ASSERT_NE(box, nullptr) << "no box at the end of the run";
    const auto info = readBox(box);
    ASSERT_EQ(info.text, kSuccessText);
    expectPlainBox(info, uidrive::IconKind::information, {IDOK});
    if (screenshotName != nullptr) {
        EXPECT_NO_THROW(screenshot(screenshotName));
    }

    // While the box is open the run is not over: the file is still there, whole,
    // and held so that nobody can write to it.
    EXPECT_TRUE(tempImageExists()) << "C:\\upgrade.tmp is gone before the success box closed";
    EXPECT_EQ(readFileBytes(tempImageFromUnix()), std::optional<Bytes>(image));
    // Shares everything and opens only an existing file, so a sharing violation must come from a
    // handle somebody else holds.
    win::unique_hfile writer(::CreateFileW(kTemporaryImage, GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Read straight after the open, before another call can overwrite it.
    const DWORD openError = ::GetLastError();
    EXPECT_FALSE(writer) << "C:\\upgrade.tmp could be opened for writing during the run";
    if (!writer) {
        EXPECT_EQ(openError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    writer.reset();
    EXPECT_EQ(text(Label5Id), kProgramPhase);
    const auto bar = progress();
    // The pages count from 0 to 12, so a full bar for 13 pages stands at 12.
    EXPECT_EQ(bar.position, 12);
    EXPECT_EQ(bar.low, 0);
    EXPECT_EQ(bar.high, 12);
    EXPECT_FALSE(enabled(BitBtn3Id)) << "Upgrade enabled while the run still holds the adaptor";
    // Counted before OK is pressed; taken later, it could already include the new version query,
    // and the wait for two more lines would time out.
    const std::size_t linesAtBox = traffic().size();

    press(box, IDOK);
    // Then the version is read again, which enables Upgrade.
    EXPECT_TRUE(waitForTrafficLines(linesAtBox + 2, 10s));
    EXPECT_TRUE(uidrive::waitUntil([&] { return enabled(BitBtn3Id); }, 10s));
    EXPECT_TRUE(uidrive::waitUntil([&] { return !tempImageExists(); }, 10s))
        << "C:\\upgrade.tmp left behind";
    expectPresentState();
    EXPECT_EQ(text(Label5Id), kProgramPhase);
    EXPECT_EQ(progress().position, 12);
    EXPECT_EQ(progress().high, 12);
    EXPECT_FALSE(boxOnceIdle()) << "another box after the success box";
}

void UpgradeTest::expectPresentState(std::wstring_view versionText) const {
    EXPECT_TRUE(visible(Image1Id)) << "Image1 hidden";
    EXPECT_EQ(text(Label14Id), versionText);
    EXPECT_TRUE(enabled(BitBtn3Id)) << "Upgrade disabled";
}

void UpgradeTest::expectAbsentState() const {
    EXPECT_FALSE(visible(Image1Id)) << "Image1 shown";
    EXPECT_EQ(text(Label14Id), L"");
    EXPECT_FALSE(enabled(BitBtn3Id)) << "Upgrade enabled";
}

// Without a Unix path the test is marked failed, and the Windows path lets the caller carry on.
std::wstring UpgradeTest::tempImageFromUnix() const {
    const auto place = prefixPath(kTemporaryImage);
    if (!place.unix) {
        ADD_FAILURE() << "C:\\upgrade.tmp has no Unix path";
        return kTemporaryImage;
    }
    return uidrive::winePathFromUnix(*place.unix);
}

// A directory of that name counts as existing too.
bool UpgradeTest::tempImageExists() const {
    return ::GetFileAttributesW(tempImageFromUnix().c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace qdx::e2e::upgrade

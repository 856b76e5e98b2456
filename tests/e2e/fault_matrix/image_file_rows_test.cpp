// The fault matrix's rows about the image file: a read-only copy in the way, a volume
// too small for it, and another process rewriting it while the program uses it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "flash_states.h"
#include "small_volume.h"
#include "uidrive.h"
#include "upgrade_row.h"

namespace qdx::e2e::fault_matrix {
namespace {

using namespace std::chrono_literals;
namespace ud = qdx::uidrive;

bool fileHolds(const Bytes& bytes) {
    return e2e::readFileBytes(qdx::e2e::kTemporaryImage) == bytes;
}

// The copy cannot be replaced, but it is the right image: it may be used. (What is
// not the image, in the way at C:\upgrade.tmp, is NoGoodImageTest's.)
TEST_F(FaultMatrix, AReadOnlyCopyOfTheRightImageIsUsed) {
    Bytes wholeImage = programmedImage();
    if (auto file = e2e::readFileBytes(ud::winePathFromUnix(QDX_FIRMWARE_FILE))) {
        wholeImage = *file;
    }
    Row row;
    row.name = "read-only file, the image";
    row.expect = Expect::success;
    row.prepare = [&] { return e2e::plantTemporaryImage(wholeImage, FILE_ATTRIBUTE_READONLY); };
    row.ownObjectIntact = [&] { return fileHolds(wholeImage); };
    runRowIn("2-image-faults", row);
}

// The program's one write of the image comes back short (a volume with room for half
// of it): the file it created must not stay behind, and nothing is sent.
TEST_F(FaultMatrix, AShortWriteOfTheImageLeavesNoFileBehind) {
    SmallVolume volume;
    if (!volume.failure().empty()) {
        GTEST_SKIP() << volume.failure();
    }
    // Positive control: the program's one write of 8192 bytes cannot fit.
    ASSERT_TRUE(volume.takesOnlyPartOfTheImage());
    bool fileLeft = true;
    Row row;
    row.name = "short write, volume full";
    row.expect = Expect::notPrepared;
    row.prepare = [&] { return volume.linkTemporaryFile() && volume.filePresent(); };
    row.note = [&] {
        fileLeft = volume.filePresent();
        return std::string(fileLeft ? "partial file left" : "partial file deleted");
    };
    runRowIn("2b-short-write", row);
    EXPECT_FALSE(fileLeft) << "the partly written C:\\upgrade.tmp was left behind";
}

// Positive control of a tamper row: the agent must have got to the file at least
// once, by rewriting it or by being refused; either outcome of the row proves
// nothing otherwise. Says which it was.
std::string tamperNote(const std::optional<std::string>& report) {
    unsigned rewrote = 0, refused = 0;
    unsigned long error = 0;
    const bool parsed = report && std::sscanf(report->c_str(), "rewrote %u refused %u (%lu)",
                                              &rewrote, &refused, &error) == 3;
    EXPECT_TRUE(parsed && rewrote + refused > 0)
        << "the tampering process never acted on the file: " << report.value_or("agent silent");
    if (!parsed) {
        return report.value_or("agent silent");
    }
    if (rewrote > 0) {
        return "agent rewrote " + std::to_string(rewrote) + "x";
    }
    return "agent refused " + std::to_string(refused) + "x (" + std::to_string(error) + ")";
}

// The same race run three times: the agent may win it at another moment each time.
class TemporaryFileChangedByAnotherProcess : public FaultMatrix,
                                             public ::testing::WithParamInterface<int> {};

TEST_P(TemporaryFileChangedByAnotherProcess, NeverReachesTheAdaptor) {
    std::unique_ptr<e2e::ChildProcess> agent;
    Row row;
    row.name = "rewritten by another process #" + std::to_string(GetParam());
    row.expect = Expect::successOrNotPrepared;
    row.prepare = [&] {
        agent = startAgent(L"tamper");
        return agent->readLine(10s) == "watching";
    };
    row.ownObjectIntact = [] { return false; };
    row.note = [&] {
        auto report = agent ? agent->readLine(20s) : std::nullopt;
        agent.reset();
        return tamperNote(report);
    };
    runRowIn("3-image-rewritten-" + std::to_string(GetParam()), row);
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, TemporaryFileChangedByAnotherProcess,
                         ::testing::Values(1, 2, 3),
                         [](const auto& info) { return "Attempt" + std::to_string(info.param); });

} // namespace
} // namespace qdx::e2e::fault_matrix

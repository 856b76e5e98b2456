// Every window with a sibling title is asked to close before anything is sent: two
// windows with one title (a second copy of a sibling application) are both closed
// before the first session packet reaches the adaptor.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "e2e_support.h"
#include "sibling_window.h"
#include "matrix_table.h"
#include "uidrive.h"
#include "run_driver.h"

namespace qdx::e2e::fm {
namespace {

namespace e2e = qdx::e2e;
namespace ud = qdx::uidrive;
using namespace std::chrono_literals;

TEST(SiblingWindows, EveryWindowWithASiblingTitleClosesBeforeTheFirstSessionPacket) {
    fm::MatrixSection table("10-sibling-copies");
    e2e::cleanupSimulatorRegistry();
    qdx::e2e::removeTemporaryImage();
    e2e::SimulatorOptions options;
    options.name = L"fm-sibling-copies";
    e2e::Simulator simulator(options);
    // Two copies of one application, each closing when asked and noting how many
    // session packets had reached the adaptor by then.
    std::vector<int> atClose(2, -1);
    std::vector<std::unique_ptr<e2e::SiblingWindow>> siblings;
    for (int i = 0; i < 2; ++i) {
        siblings.push_back(std::make_unique<e2e::SiblingWindow>(
            e2e::kSiblingTitles[4], e2e::SiblingAnswer::closes,
            [&atClose, &simulator, i] { atClose[i] = e2e::sessionPacketsSent(simulator); },
            20 + 30 * i));
        ASSERT_NE(siblings.back()->window(), nullptr);
    }

    e2e::Program program;
    const HWND form = e2e::waitForConnectedWindow(program);
    ASSERT_NE(form, nullptr);
    e2e::RunOutcome run;
    e2e::runUpgrade(form, program, run);
    e2e::closeProgram(form, program, run);
    int closesAsked = 0;
    for (const auto& sibling : siblings) {
        closesAsked += sibling->closesAsked();
    }
    siblings.clear(); // their threads have finished with what they noted
    const int packets = e2e::sessionPacketsSent(simulator);
    // Positive control: the run did send its packets, after the windows had gone.
    EXPECT_EQ(run.count(e2e::BoxKind::success), 1);
    EXPECT_GT(packets, 0);
    EXPECT_EQ(closesAsked, 2) << "not every window with the title was asked to close";
    for (const int before : atClose) {
        EXPECT_EQ(before, 0) << "a window closed after session packets were sent";
    }

    fm::RowFigures row;
    row.row = "two windows with one sibling title";
    row.observed = std::to_string(closesAsked) + "/2 closed";
    row.label5 = std::string(run.window.label5.begin(), run.window.label5.end());
    row.flash = "-";
    row.traffic = std::to_string(packets) + " session packets, all after the closes";
    row.window = std::string(run.window.label14.begin(), run.window.label14.end());
    row.expectationsMet = closesAsked == 2 && atClose == std::vector<int>{0, 0} &&
                          run.count(e2e::BoxKind::success) == 1;
    row.temporaryFilesLeft = run.temporaryFileAfter ? 1 : 0;
    row.crashesOrHangs = run.exitCode == std::optional<DWORD>(0) ? 0 : 1;
    table.add(row);
}

} // namespace
} // namespace qdx::e2e::fm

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
#include "row_fixture.h"
#include "run_driver.h"

namespace qdx::e2e::fault_matrix {
namespace {

namespace ud = qdx::uidrive;
using namespace std::chrono_literals;

// A row of its own table, on the row fixture.
using SiblingWindows = RowTest;

TEST_F(SiblingWindows, EveryWindowWithASiblingTitleClosesBeforeTheFirstSessionPacket) {
    MatrixSection table("10-sibling-copies");
    clearLeftovers();
    options.name = L"fm-sibling-copies";
    // Two copies of one application, each closing when asked and noting how many
    // session packets had reached the adaptor by then.
    std::vector<int> atClose(2, -1);
    std::vector<std::unique_ptr<e2e::SiblingWindow>> siblings;
    for (int i = 0; i < 2; ++i) {
        siblings.push_back(std::make_unique<e2e::SiblingWindow>(
            e2e::kSiblingTitles[4], e2e::SiblingAnswer::closes,
            [this, &atClose, i] { atClose[i] = e2e::sessionPacketsSent(*sim); }, 20 + 30 * i));
        ASSERT_NE(siblings.back()->window(), nullptr);
    }

    startProgram(options);
    ASSERT_NE(window, nullptr);
    e2e::runUpgrade(window, *program, watch);
    endProgram(window, *program);
    int closesAsked = 0;
    for (const auto& sibling : siblings) {
        closesAsked += sibling->closesAsked();
    }
    siblings.clear(); // their threads have finished with what they noted
    const int packets = e2e::sessionPacketsSent(*sim);
    // Positive control: the run did send its packets, after the windows had gone.
    EXPECT_EQ(watch.count(e2e::BoxKind::success), 1);
    EXPECT_GT(packets, 0);
    EXPECT_EQ(closesAsked, 2) << "not every window with the title was asked to close";
    for (const int before : atClose) {
        EXPECT_EQ(before, 0) << "a window closed after session packets were sent";
    }

    figures.row = "two windows with one sibling title";
    figures.observed = std::to_string(closesAsked) + "/2 closed";
    figures.label5 = ud::toUtf8(watch.window.label5);
    figures.flash = "-";
    figures.traffic = std::to_string(packets) + " session packets, all after the closes";
    figures.window = ud::toUtf8(watch.window.label14);
    figures.expectationsMet = closesAsked == 2 && atClose == std::vector<int>{0, 0} &&
                              watch.count(e2e::BoxKind::success) == 1;
    figures.temporaryFilesLeft = watch.temporaryFileAfter ? 1 : 0;
    figures.crashesOrHangs = watch.exitCode == std::optional<DWORD>(0) ? 0 : 1;
    table.add(figures);
}

} // namespace
} // namespace qdx::e2e::fault_matrix

// The fault matrix's row about closing: WM_CLOSE while the adaptor is programmed.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"
#include "form1_ids.h"
#include "run_driver.h"
#include "upgrade_row.h"

namespace qdx::e2e::fault_matrix {
namespace {

using namespace std::chrono_literals;
namespace ud = qdx::uidrive;

TEST_F(FaultMatrix, ClosingTheWindowDuringProgrammingLetsTheUpgradeFinish) {
    bool closePosted = false;
    Row row;
    row.name = "WM_CLOSE during programming";
    // Slower replies stretch the programming pass, so a tick can catch its label.
    row.simulator.replyDelayMs = 5;
    row.expect = Expect::success;
    row.programEnds = true;
    row.makeTick = [&](HWND form, e2e::Simulator&) -> e2e::Tick {
        return [form, &closePosted] {
            // The flag limits the row to one close, though later ticks may see the same label; a
            // failed post leaves it false and the next tick tries again.
            if (!closePosted &&
                e2e::controlTextNow(form, qdx::form1::Label5Id) == qdx::e2e::kProgramPhase) {
                // Posted, not sent, so the tick doesn't wait for the window to handle it.
                closePosted = ::PostMessageW(form, WM_CLOSE, 0, 0) != FALSE;
            }
        };
    };
    runRowIn("5-close-during-programming", row);
    EXPECT_TRUE(closePosted) << "the programming pass was never seen";
}

} // namespace
} // namespace qdx::e2e::fault_matrix

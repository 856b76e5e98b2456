// The fault matrix's row about many starts: twenty programs started at once show one
// window, every other start the lock box.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "flash_states.h"
#include "matrix_table.h"
#include "run_driver.h"
#include "uidrive.h"
#include "upgrade_row.h"

namespace qdx::e2e::fault_matrix {
namespace {

using namespace std::chrono_literals;
namespace ud = qdx::uidrive;

TEST_F(FaultMatrix, TwentySimultaneousStartsShowOneWindow) {
    constexpr int Starts = 20;
    MatrixSection table("6-simultaneous-starts");
    removeTemporaryImage();
    options.name = L"fm-simultaneous-starts";
    options.flashIn = oldFlashFile(L"fm-old-flash.bin");
    // The options are passed in here, so the name and the starting flash must be set before this
    // line.
    sim.emplace(options);

    // All the programs are created before any is looked at, so their starts overlap and compete.
    std::vector<std::unique_ptr<e2e::Program>> programs;
    for (int i = 0; i < Starts; ++i) {
        programs.push_back(std::make_unique<e2e::Program>());
    }
    // Every start ends up either with the window or with the lock box.
    std::vector<HWND> windows, boxes;
    std::vector<e2e::Program*> windowOwners;
    const bool settled = ud::waitUntil(
        [&] {
            // The condition runs again on each poll; without clearing, windows found earlier would
            // be counted twice.
            windows.clear();
            boxes.clear();
            windowOwners.clear();
            for (auto& program : programs) {
                for (const auto& w : ud::topLevelWindows(program->pid())) {
                    if (w.className == kProgramWindowClass && w.visible) {
                        windows.push_back(w.hwnd);
                        windowOwners.push_back(program.get());
                    }
                }
                if (HWND box = ud::findMessageBox(std::wstring_view(kInformationCaption),
                                                  program->pid())) {
                    boxes.push_back(box);
                }
            }
            // Counts the sum only, so 2 windows and 18 boxes also end the wait; the exact split is
            // checked at the end.
            return windows.size() + boxes.size() == Starts;
        },
        90s);
    int lockTexts = 0;
    for (HWND box : boxes) {
        const auto info = ud::readMessageBox(box);
        // The conditional applies to the whole && expression, so a box that could not be read adds
        // 0.
        lockTexts += info && info->text == qdx::e2e::kAlreadyRunningText ? 1 : 0;
        // The box has to be dismissed before the wait below, which expects its program to exit.
        ud::pressOk(box);
    }
    int exitedWithZero = 0, crashes = 0;
    for (auto& program : programs) {
        // The first window's owner is still running and is closed further down. The owner of any
        // extra window is waited for here, and counts as a crash unless it exits with 0 within the
        // 15 seconds.
        if (!windowOwners.empty() && program.get() == windowOwners.front()) {
            continue;
        }
        const auto code = program->wait(15s);
        exitedWithZero += code == 0u ? 1 : 0;
        crashes += code == 0u ? 0 : 1;
    }

    figures.row = "20 starts at once";
    figures.observed =
        std::to_string(windows.size()) + " window, " + std::to_string(boxes.size()) + " lock boxes";
    if (windows.size() == 1) {
        e2e::Program& owner = *windowOwners.front();
        HWND form = e2e::waitForConnectedWindow(owner);
        watch.window = form ? e2e::readWindow(form) : e2e::WindowState{};
        // Looked up while the program is still open, before closeProgram() ends it.
        watch.temporaryFileAfter = e2e::fileExists(qdx::e2e::kTemporaryImage);
        e2e::closeProgram(windows.front(), owner, watch);
        crashes += watch.answeredNull && watch.exitCode == 0u ? 0 : 1;
    }
    // windowOwners holds raw pointers into these objects, so it must not be used after this.
    programs.clear();
    settle(*sim);
    figures.traffic += ", " + std::to_string(exitedWithZero) + " exit 0";
    // No upgrade is started in this row, so every erase packet counts as one without a verified
    // image.
    figures.erasesWithoutVerifiedImage = facts.erasePackets;
    figures.temporaryFilesLeft = watch.temporaryFileAfter ? 1 : 0;
    judgeWindow(true);
    figures.crashesOrHangs = crashes;
    // With 20 starts this asks for 1 window, 19 boxes, 19 matching texts and 19 exits with 0, and
    // no upgrade packet at all.
    figures.expectationsMet = settled && windows.size() == 1 && boxes.size() == Starts - 1 &&
                              lockTexts == Starts - 1 && exitedWithZero == Starts - 1 &&
                              facts.upgradePackets == 0 && why.empty();
    table.add(figures);
    EXPECT_TRUE(figures.pass()) << figures.observed << ", lock texts " << lockTexts << ", exit 0 "
                                << exitedWithZero << "; " << why;
}

} // namespace
} // namespace qdx::e2e::fault_matrix

#pragma once
// The one fixture of a run end to end: a simulated adaptor, the program connected
// to it, the reads of its window, the waits for its boxes, the presses that answer
// them, and the end of both. The upgrade tests and the fault matrix build on it.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "run_driver.h"
#include "uidrive.h"

namespace qdx::e2e {

class RunTest : public ::testing::Test {
  protected:
    // The program first: it holds the adaptor and may hold the temporary file.
    void TearDown() override;

    // For a test that must not see what a killed one left behind: an adaptor still
    // registered by its simulator (the program would find it), or the image file.
    static void clearLeftovers();

    // The simulator and the program; returns once the window is connected.
    void startProgram(SimulatorOptions options, const std::vector<std::wstring>& args = {});
    // The same, but returns as soon as the main window shows, connected or not: the
    // window's states at start (no adaptor, a busy one) are seen there. `exe`, when
    // given, is a copy of the program elsewhere.
    void startShown(SimulatorOptions options, const std::vector<std::wstring>& args = {},
                    const std::wstring& exe = {});

    std::wstring text(int id) const;
    bool visible(int id) const;
    bool enabled(int id) const;
    // The bar's position and range; -1 everywhere when it cannot be read.
    uidrive::ProgressState progress() const;
    bool waitForText(int id, std::wstring_view wanted, milliseconds timeout) const;

    // The next message box of the program.
    HWND waitForBox(milliseconds timeout) const;
    // Whether a box of the program is open once its window has been idle again.
    bool boxOnceIdle() const { return boxOpenOnceIdle(window, program->pid()); }
    uidrive::MessageBoxInfo readBox(HWND box) const;
    // A box of the program that looks as `wanted`.
    static void expectBox(const uidrive::MessageBoxInfo& info, const BoxLooks& wanted);
    // A plain box of the program: no owner, empty caption, `icon` and `buttons`.
    static void expectPlainBox(const uidrive::MessageBoxInfo& info, uidrive::IconKind icon,
                               const std::vector<int>& buttons);
    // The program's plain error box: error icon, one OK.
    static void expectPlainErrorBox(const uidrive::MessageBoxInfo& info) {
        expectPlainBox(info, uidrive::IconKind::error, {IDOK});
    }
    void press(HWND box, int button) const;
    // Clicks Upgrade unless the program started itself, then answers the confirmation.
    void confirm(int button, bool click = true);

    std::vector<TrafficLine> traffic() const { return sim->trafficLines(); }
    bool waitForTrafficLines(std::size_t count, milliseconds timeout) const;
    // Waits a moment for an event; false when it does not come.
    bool sawEvent(std::string_view event, milliseconds timeout = std::chrono::milliseconds(500)) {
        return sim->waitForEvent(event, timeout);
    }

    // Ends the program through its window and stops the simulator, so that the
    // flash dump is written.
    void finish();

    std::optional<Simulator> sim;
    std::optional<Program> program;
    HWND window = nullptr;
};

} // namespace qdx::e2e

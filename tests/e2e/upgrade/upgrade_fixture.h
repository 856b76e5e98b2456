#pragma once
// The set-up the upgrade's end-to-end tests share: a simulated adaptor, the program
// connected to it, optionally the sibling applications, and the reads of the
// window, its boxes and the temporary image file.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "expected_traffic.h"
#include "form1_ids.h"
#include "sibling_window.h"
#include "uidrive.h"

namespace qdx::e2e::upgrade {

using namespace std::chrono_literals;

// Version bytes the simulator reports, and the text the window makes of them.
inline constexpr char kVersionBytes[] = "0501";
inline constexpr wchar_t kVersionText[] = L"V261";

inline SimulatorOptions withReplyDelay(int ms) {
    SimulatorOptions options;
    options.replyDelayMs = ms;
    return options;
}

inline SimulatorOptions withFault(std::string fault) {
    SimulatorOptions options;
    options.faults.push_back(std::move(fault));
    return options;
}

struct SiblingClose {
    std::wstring title;
    int hostWritesBefore = 0;
    bool operator==(const SiblingClose&) const = default;
};

class UpgradeTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The simulator (version kVersionBytes unless the options say otherwise) and the
    // program; returns once the window shows the adaptor present with `versionText`
    // and the start-up query is in the log.
    void start(SimulatorOptions options, const std::vector<std::wstring>& args = {},
               std::wstring_view versionText = kVersionText);
    // The five sibling windows in a process of their own; the one titled `oddTitle`
    // answers WM_CLOSE as `oddAnswer` says, the others close.
    void startSiblings(std::wstring_view oddTitle = {},
                       SiblingAnswer oddAnswer = SiblingAnswer::hangs);
    std::vector<SiblingClose> siblingCloses() const;
    int siblingWindowsOpen() const;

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
    // The program's plain error box: no owner, empty caption, error icon, one OK.
    static void expectPlainErrorBox(const uidrive::MessageBoxInfo& info);
    void press(HWND box, int button) const;
    // Clicks Upgrade unless the program started itself, then answers the confirmation.
    void confirm(int button, bool click = true);

    // From OK in the confirmation to the end of a run that must succeed: the success
    // box and what holds while it is open, then the state after it.
    void expectSuccessfulRun(const char* screenshotName = nullptr);

    // The window's two connection states.
    void expectPresentState(std::wstring_view versionText = kVersionText) const;
    void expectAbsentState() const;

    std::vector<TrafficLine> traffic() const { return sim->trafficLines(); }
    bool waitForTrafficLines(std::size_t count, milliseconds timeout) const;
    // Waits a moment for an event; false when it does not come.
    bool sawEvent(std::string_view event, milliseconds timeout = 500ms) {
        return sim->waitForEvent(event, timeout);
    }

    // C:\upgrade.tmp, looked at through its Unix path.
    std::wstring tempImageFromUnix() const;
    bool tempImageExists() const;

    // Ends the program through its window and stops the simulator, so that the
    // flash dump is written.
    void finish();

    Bytes image;
    ExpectedTraffic startupOnly() const;
    std::optional<Simulator> sim;
    std::optional<Program> program;
    std::optional<ChildProcess> siblings;
    HWND window = nullptr;
};

} // namespace qdx::e2e::upgrade

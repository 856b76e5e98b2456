#pragma once
// The set-up the upgrade's end-to-end tests share: the run fixture, optionally the
// sibling applications, and the temporary image file.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "expected_traffic.h"
#include "form1_ids.h"
#include "run_fixture.h"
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

// The run fixture with the upgrade's image, its sibling applications and its view
// of the temporary image file.
class UpgradeTest : public RunTest {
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

    // From OK in the confirmation to the end of a run that must succeed: the success
    // box and what holds while it is open, then the state after it.
    void expectSuccessfulRun(const char* screenshotName = nullptr);

    // The window's two connection states.
    void expectPresentState(std::wstring_view versionText = kVersionText) const;
    void expectAbsentState() const;

    // C:\upgrade.tmp, looked at through its Unix path.
    std::wstring tempImageFromUnix() const;
    bool tempImageExists() const;

    Bytes image;
    ExpectedTraffic startupOnly() const;
    std::optional<ChildProcess> siblings;
};

} // namespace qdx::e2e::upgrade

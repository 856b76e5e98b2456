// The real main window as designed, in each state it can show, and at each display
// scale: every control inside the client area and where the design puts it, no two
// overlapping, the labels as wide as designed and drawn in the design's fonts, all
// scaled from 96 dpi. A machine without the window's font fails here, naming the
// control, however correct the code is.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "form1_ids.h"
#include "prefix_dpi.h"
#include "shell_fixture.h"
#include "uidrive.h"
#include "window_layout.h"
#include "window_probe.h"

namespace qdx::e2e::shell {
namespace {

using namespace std::chrono_literals;

std::string listed(const std::vector<std::string>& problems) {
    std::string text;
    for (const auto& p : problems) {
        text += "\n  " + p;
    }
    return text;
}

struct LayoutCase {
    const char* name;
    SimulatorOptions simulator;
    // The state the window comes to: the adaptor present or absent and, when
    // `runPhase` is given, a run started by Upgrade and OK that shows that phase.
    bool present;
    const wchar_t* runPhase;
    bool uncovered;  // no box over the window: its pixels can be compared
    bool barAtStart; // the bar has not moved yet
};

SimulatorOptions withName(SimulatorOptions options, const wchar_t* name) {
    options.name = name;
    return options;
}

SimulatorOptions unplugged() {
    SimulatorOptions options;
    options.unplugged = true;
    return options;
}

SimulatorOptions withFault(const char* fault) {
    SimulatorOptions options;
    options.faults = {fault};
    return options;
}

const LayoutCase kCases[] = {
    {"Present", withName({}, L"layout-present"), true, nullptr, true, true},
    {"Absent", withName(unplugged(), L"layout-absent"), false, nullptr, true, true},
    // The first session's begin is answered short: the run ends at once.
    {"Failed", withName(withFault("short@AA55:1"), L"layout-failed"), true, e2e::kFailedPhase,
     false, false},
    // The third page of the programming pass is never answered: the window stays
    // in its programming phase.
    {"Programming", withName(withFault("stop-answering@2055:146"), L"layout-programming"), true,
     e2e::kProgramPhase, false, false},
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.name;
}

class MainWindowLayoutTest : public ShellTestWithParam<LayoutCase> {
  protected:
    // Brings the window into the case's state.
    void reach(const LayoutCase& c) {
        ASSERT_TRUE(c.present ? waitForPresent(window, L"V300R") : waitForAbsent(window));
        if (c.runPhase != nullptr) {
            ASSERT_NO_FATAL_FAILURE(confirm(IDOK));
            ASSERT_TRUE(waitForText(form1::Label5Id, c.runPhase, 60s));
        }
    }
};

// Every check of the window at `dpi`, in whatever state it is; the fonts only when
// nothing covers it.
void expectLaidOutAsDesigned(HWND window, int dpi, bool uncovered) {
    if (uncovered) {
        ::SetForegroundWindow(window);
        // Labels are painted once the window has nothing left to do.
        ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
    }
    // The environment: the window's face is mapped, explicitly, to a font of the
    // design's widths, and that font is there.
    EXPECT_EQ(fontReplacement("Trebuchet MS"), std::optional<std::string>("Liberation Sans"))
        << "the prefix does not map \"Trebuchet MS\" to Liberation Sans (tests/harness/harness.sh)";
    for (const FontDesign* font : {&kLabelFont, &kWarningFont}) {
        EXPECT_EQ(resolvedFace(*font).rfind("Liberation Sans", 0), 0u)
            << "\"" << font->face << "\" is drawn as \"" << resolvedFace(*font)
            << "\": install fonts-liberation2 (scripts/install-deps.sh)";
    }
    const auto controls = placeControls(window);
    const auto frame = frameProblems(window, dpi);
    EXPECT_TRUE(frame.empty()) << listed(frame);
    const auto placement = placementProblems(controls, dpi);
    EXPECT_TRUE(placement.empty()) << listed(placement);
    const auto bounds = boundsProblems(controls, dpi);
    EXPECT_TRUE(bounds.empty()) << listed(bounds);
    const auto widths = widthProblems(controls, dpi);
    EXPECT_TRUE(widths.empty()) << listed(widths);
    if (uncovered) {
        const auto fonts = fontProblems(controls, dpi);
        EXPECT_TRUE(fonts.empty()) << listed(fonts);
    }
}

TEST_P(MainWindowLayoutTest, ControlsLieInsideApartAndAsDesigned) {
    const LayoutCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startShown(c.simulator));
    ASSERT_NO_FATAL_FAILURE(reach(c));

    {
        const win::unique_window_dc screen = win::getDc(nullptr);
        ASSERT_TRUE(screen);
        EXPECT_EQ(::GetDeviceCaps(screen.get().dc, LOGPIXELSY), kDesignDpi)
            << "the window is designed at 96 dpi";
    }
    expectLaidOutAsDesigned(window, kDesignDpi, c.uncovered);
    if (c.barAtStart) {
        const auto bar = uidrive::readProgress(window, form1::ProgressBar1Id);
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->low, 0);
        EXPECT_EQ(bar->high, 100);
        EXPECT_EQ(bar->position, 0);
    }
    if (HasFailure()) {
        EXPECT_NO_THROW(screenshot(std::string("layout-") + c.name));
    }
}

INSTANTIATE_TEST_SUITE_P(States, MainWindowLayoutTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ScaledLayoutTest : public ShellTestWithParam<int> {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        readUnscaled();
    }
};

TEST_P(ScaledLayoutTest, EveryLengthScalesFromTheDesign) {
    const int dpi = GetParam();
    PrefixDpi scale(dpi);
    ASSERT_TRUE(scale.set()) << "cannot write the prefix's LogPixels";
    ASSERT_NO_FATAL_FAILURE(startShown(namedSimulator(L"layout-scaled")));
    ASSERT_TRUE(waitForPresent(window, L"V300R"));
    expectLaidOutAsDesigned(window, dpi, true);
    if (HasFailure() || dpi == 144) {
        // At 150 %, also the README's picture (scripts/run.sh crops the same).
        EXPECT_NO_THROW(screenshot("layout-" + std::to_string(dpi) + "dpi"));
    }
}

INSTANTIATE_TEST_SUITE_P(Dpi, ScaledLayoutTest, ::testing::Values(96, 120, 144, 192),
                         [](const auto& info) { return std::to_string(info.param) + "dpi"; });

} // namespace
} // namespace qdx::e2e::shell

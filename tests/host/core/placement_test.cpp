/*
 * Checks where qdx::centreOnWorkArea puts a window of a given size, over a table of monitor
 * layouts. The one parameterized test finds the primary monitor in a row, places the window on its
 * work area and compares the result with the row's rectangle. It then checks rules that hold
 * beside the exact numbers: the size is kept, the top-left corner stays on the work area, and a
 * window that fits overlaps no other monitor.
 */
#include "placement.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using qdx::ScreenRect;

struct Monitor {
    ScreenRect bounds;
    ScreenRect work;
};

struct LayoutRow {
    const char* name;
    std::vector<Monitor> monitors; // Windows puts the primary's top-left at (0, 0)
    int width;
    int height;
    ScreenRect expected;
};

std::ostream& operator<<(std::ostream& out, const LayoutRow& row) {
    return out << row.name;
}

// Shared edges count as inside, so a window exactly as large as the work area passes.
bool Inside(const ScreenRect& inner, const ScreenRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Strict comparisons make right and bottom exclusive: a window ending at x = 1920 does not overlap
// a monitor that starts there.
bool Overlap(const ScreenRect& a, const ScreenRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Returns a reference into the row's own vector, because the test compares addresses to skip the
// primary. The list must not be empty: after the recorded failure the fallback is its first entry.
const Monitor& Primary(const std::vector<Monitor>& monitors) {
    for (const auto& monitor : monitors) {
        if (monitor.bounds.left == 0 && monitor.bounds.top == 0) {
            return monitor;
        }
    }
    ADD_FAILURE() << "layout without a primary monitor";
    return monitors.front();
}

// The main window's outer size at 96 dpi with a common frame.
constexpr int kWidth = 368;
// An odd height leaves an odd spare on an even work area: 728 - 233 = 495, half of it is 247, so
// the first row expects top 247 and bottom 480.
constexpr int kHeight = 233;

const LayoutRow kLayouts[] = {
    {"OneMonitorTaskbarBelow",
     {{{0, 0, 1024, 768}, {0, 0, 1024, 728}}},
     kWidth,
     kHeight,
     {328, 247, 696, 480}},
    {"TwoSideBySidePrimaryLeft",
     {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}, {{1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}}},
     kWidth,
     kHeight,
     {776, 403, 1144, 636}},
    {"TwoSideBySidePrimaryRight",
     {{{-1920, 0, 0, 1080}, {-1920, 0, 0, 1080}}, {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}},
     kWidth,
     kHeight,
     {776, 403, 1144, 636}},
    {"SecondaryAboveWithNegativeTop",
     {{{0, 0, 1280, 1024}, {0, 0, 1280, 984}}, {{-200, -1080, 1720, 0}, {-200, -1080, 1720, 0}}},
     kWidth,
     kHeight,
     {456, 375, 824, 608}},
    {"TaskbarOnTheLeft",
     {{{0, 0, 1366, 768}, {62, 0, 1366, 768}}},
     kWidth,
     kHeight,
     {530, 267, 898, 500}},
    // Centred on the union of the two, the window would straddle the bezel at x = 1280.
    {"DifferentSizesOffset",
     {{{0, 0, 1280, 720}, {0, 0, 1280, 680}}, {{1280, -600, 3840, 840}, {1280, -600, 3840, 800}}},
     kWidth,
     kHeight,
     {456, 223, 824, 456}},
    // The union's centre (1280, 100) lies on no monitor at all.
    {"CentreOfUnionOffScreen",
     {{{0, 0, 1024, 768}, {0, 0, 1024, 728}}, {{1536, -568, 2560, 200}, {1536, -568, 2560, 200}}},
     kWidth,
     kHeight,
     {328, 247, 696, 480}},
    {"OddSpareRoundsDown",
     {{{0, 0, 1025, 769}, {0, 0, 1025, 769}}},
     368,
     234,
     {328, 267, 696, 501}},
    {"ExactlyAsLargeAsTheWorkArea",
     {{{0, 0, 800, 600}, {0, 0, 800, 560}}},
     800,
     560,
     {0, 0, 800, 560}},
    {"TallerThanTheWorkAreaKeepsTheCaption",
     {{{0, 0, 640, 480}, {0, 40, 640, 480}}, {{640, 0, 1920, 1024}, {640, 0, 1920, 1024}}},
     368,
     600,
     {136, 40, 504, 640}},
    {"WiderThanTheWorkAreaKeepsTheSystemMenu",
     {{{-800, 0, 0, 600}, {-800, 0, 0, 600}}, {{0, 0, 320, 240}, {0, 0, 320, 220}}},
     kWidth,
     kHeight / 2,
     {0, 52, 368, 168}},
};

class PlacementTest : public testing::TestWithParam<LayoutRow> {};

TEST_P(PlacementTest, CentredOnThePrimaryWorkAreaAndOnNoOtherMonitor) {
    const LayoutRow& row = GetParam();
    const Monitor& primary = Primary(row.monitors);
    const ScreenRect placed = qdx::centreOnWorkArea(primary.work, row.width, row.height);

    EXPECT_EQ(placed, row.expected);
    EXPECT_EQ(placed.right - placed.left, row.width);
    EXPECT_EQ(placed.bottom - placed.top, row.height);
    // The caption's corner is always on the work area.
    EXPECT_GE(placed.left, primary.work.left);
    EXPECT_GE(placed.top, primary.work.top);
    // A window larger than the work area has to reach past it, so containment is checked only when
    // both sides fit. The 600 high window on the work area from 40 to 480 stays at top 40 and ends
    // at 640.
    const bool fits = row.width <= primary.work.right - primary.work.left &&
                      row.height <= primary.work.bottom - primary.work.top;
    if (fits) {
        EXPECT_TRUE(Inside(placed, primary.work));
        for (const auto& other : row.monitors) {
            if (&other != &primary) {
                EXPECT_FALSE(Overlap(placed, other.bounds)) << "reaches onto another monitor";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MonitorLayouts, PlacementTest, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutRow>& info) {
                             // GoogleTest builds the test names from these, so they must be unique
                             // and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

} // namespace

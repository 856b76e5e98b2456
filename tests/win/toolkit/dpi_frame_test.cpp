// The size a form asks for at another dpi: its frame as the system will draw it
// there. Stand-ins answer as each awareness and Windows version would.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "dpi.h"
#include "test_form.h"

namespace qdx::vcl::test {
namespace {

struct FrameRow {
    const char* name;
    bool hasCalls;      // user32 exports the three calls (Windows 10 1607 and later)
    HANDLE context;     // the window's awareness
    bool adjusts;       // AdjustWindowRectExForDpi succeeds
    bool answered;      // a size is given
    bool adjustedFrame; // the frame is AdjustWindowRectExForDpi's, not the present one
};

std::ostream& operator<<(std::ostream& out, const FrameRow& row) {
    return out << row.name;
}

// The stand-ins' script and record; one question at a time.
const FrameRow* row = nullptr;
struct AdjustCall {
    int count = 0;
    DWORD style = 0;
    UINT dpi = 0;
} adjusted;

// A frame no real system draws, so that its use shows.
constexpr RECT kStandInFrame{-7, -40, 9, 11};

class StandInCalls final : public WindowFrameCalls {
  public:
    bool available() override { return row->hasCalls; }
    HANDLE windowContext(HWND) override { return row->context; }
    BOOL contextsEqual(HANDLE a, HANDLE b) override { return a == b; }
    BOOL adjustForDpi(RECT* rect, DWORD style, BOOL, DWORD, UINT dpi) override {
        ++adjusted.count;
        adjusted.style = style;
        adjusted.dpi = dpi;
        if (!row->adjusts) {
            return FALSE;
        }
        rect->left += kStandInFrame.left;
        rect->top += kStandInFrame.top;
        rect->right += kStandInFrame.right;
        rect->bottom += kStandInFrame.bottom;
        return TRUE;
    }
};

class WindowFrameTest : public WithTestForm<::testing::TestWithParam<FrameRow>> {};

TEST_P(WindowFrameTest, FrameIsTheOneTheSystemDrawsAtTheNewDpi) {
    row = &GetParam();
    adjusted = {};
    const HWND hwnd = form->Handle();
    RECT outer{};
    RECT inner{};
    ASSERT_TRUE(::GetWindowRect(hwnd, &outer));
    ASSERT_TRUE(::GetClientRect(hwnd, &inner));
    const SIZE client{543, 306};
    StandInCalls calls;
    SIZE size{1, 2};

    EXPECT_EQ(windowSizeAtDpi(hwnd, client, 144, size, calls), row->answered);

    if (!row->answered) {
        EXPECT_EQ(size.cx, 1);
        EXPECT_EQ(size.cy, 2);
    } else if (row->adjustedFrame) {
        EXPECT_EQ(size.cx, client.cx + kStandInFrame.right - kStandInFrame.left);
        EXPECT_EQ(size.cy, client.cy + kStandInFrame.bottom - kStandInFrame.top);
    } else {
        EXPECT_EQ(size.cx, client.cx + (outer.right - outer.left) - inner.right);
        EXPECT_EQ(size.cy, client.cy + (outer.bottom - outer.top) - inner.bottom);
    }
    if (row->adjustedFrame) {
        EXPECT_EQ(adjusted.count, 1);
        EXPECT_EQ(adjusted.dpi, 144u);
        EXPECT_EQ(adjusted.style, static_cast<DWORD>(::GetWindowLongPtrA(hwnd, GWL_STYLE)));
    } else {
        EXPECT_EQ(adjusted.count, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Systems, WindowFrameTest,
    ::testing::Values(
        // The system scales the frame of a v2 window with its dpi.
        FrameRow{"PerMonitorV2", true, PerMonitorAwareV2Context, true, true, true},
        FrameRow{"PerMonitorV2AdjustFails", true, PerMonitorAwareV2Context, false, false, true},
        // A v1 window keeps its frame (also every Wine 8 window).
        FrameRow{"PerMonitorV1", true, PerMonitorAwareContext, true, true, false},
        // Before Windows 10 1607: not answered, and Windows scales linearly.
        FrameRow{"Windows10Before1607", false, PerMonitorAwareContext, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qdx::vcl::test

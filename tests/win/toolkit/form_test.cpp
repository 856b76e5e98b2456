// The form's frame: client size, border styles and position as designed; and what
// the form passes on to its controls.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "test_form.h"

namespace qdx::vcl::test {
namespace {

// Builds real forms from the test design and compares what Windows reports about them with that
// design, then checks that a colour change sent to the form reaches its children. The frame test
// runs once for each row of border style and icons, the row also holding the style bits expected.
// The colour test puts a counting window procedure in front of each child's own, sends one message
// to the form and reads the counts back. Those counts sit in a map shared by the whole class, so
// one counter works at a time.
struct FrameCase {
    const char* what;
    TBorderStyle border;
    unsigned icons;
    bool thickFrame;
    bool minimizeBox;
    bool maximizeBox;
};

class FormFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FormFrameTest, ClientSizeAndStylesFollowTheDesign) {
    const FrameCase& c = GetParam();
    // Declared before the form, so it is destroyed after it.
    TApplication app(::GetModuleHandleA(nullptr));
    app.Initialize();
    TTestForm form(app, TestDesign(c.border, c.icons));
    ASSERT_NE(form.Handle(), nullptr);

    RECT client{};
    ASSERT_TRUE(::GetClientRect(form.Handle(), &client));
    // GetClientRect puts left and top at zero, so right and bottom are the width and height.
    EXPECT_EQ(client.right, 362);
    EXPECT_EQ(client.bottom, 204);
    EXPECT_EQ(form.ClientWidth(), 362);
    EXPECT_EQ(form.ClientHeight(), 204);

    const LONG_PTR style = ::GetWindowLongPtrA(form.Handle(), GWL_STYLE);
    EXPECT_NE(style & WS_CAPTION, 0);
    EXPECT_NE(style & WS_SYSMENU, 0);
    EXPECT_EQ((style & WS_THICKFRAME) != 0, c.thickFrame);
    EXPECT_EQ((style & WS_MINIMIZEBOX) != 0, c.minimizeBox);
    EXPECT_EQ((style & WS_MAXIMIZEBOX) != 0, c.maximizeBox);
    EXPECT_EQ(style & WS_CHILD, 0);

    char className[64] = {};
    ::GetClassNameA(form.Handle(), className, sizeof(className));
    EXPECT_STREQ(className, "TToolkitTestForm");

    // Centred on the primary monitor's work area, to the pixel the integer halves allow,
    // and wholly on it.
    RECT frame{};
    ASSERT_TRUE(::GetWindowRect(form.Handle(), &frame));
    MONITORINFO primary{};
    primary.cbSize = sizeof(primary);
    ASSERT_TRUE(
        ::GetMonitorInfoA(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary));
    const RECT& work = primary.rcWork;
    // Halving drops odd pixels, hence the tolerance of 1: a frame 369 wide on a work area from 0
    // to 1920 may run from 775 to 1144, whose centre comes to 959 against 960.
    EXPECT_LE(std::abs((frame.left + frame.right) / 2 - (work.left + work.right) / 2), 1);
    EXPECT_LE(std::abs((frame.top + frame.bottom) / 2 - (work.top + work.bottom) / 2), 1);
    // Matching centres alone would also accept a frame larger than the work area.
    EXPECT_GE(frame.left, work.left);
    EXPECT_GE(frame.top, work.top);
    EXPECT_LE(frame.right, work.right);
    EXPECT_LE(frame.bottom, work.bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Borders, FormFrameTest,
    ::testing::Values(FrameCase{"SingleWithMinimise", TBorderStyle::bsSingle,
                                biSystemMenu | biMinimize, false, true, false},
                      FrameCase{"SizeableWithBoth", TBorderStyle::bsSizeable,
                                biSystemMenu | biMinimize | biMaximize, true, true, true},
                      FrameCase{"SingleSystemMenuOnly", TBorderStyle::bsSingle, biSystemMenu, false,
                                false, false}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.what; });

// Counts the WM_SYSCOLORCHANGE messages each subclassed window receives, then
// hands every message on to the window's own procedure.
class SysColorChangeCounter {
  public:
    // Puts the original procedures back, so the watched windows must still exist here. Emptying
    // the map lets the next counter start from nothing.
    ~SysColorChangeCounter() {
        for (const auto& [hwnd, window] : windows()) {
            ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(window.original));
        }
        windows().clear();
    }

    // Watch a window once only: a second call would store Counting as its own original, and every
    // message would then recurse.
    void Watch(HWND hwnd) {
        windows()[hwnd].original = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Counting)));
    }

    // Gives -1 for a window never watched, to tell it from one that received nothing.
    static int Count(HWND hwnd) {
        const auto found = windows().find(hwnd);
        return found != windows().end() ? found->second.count : -1;
    }

  private:
    struct Window {
        WNDPROC original = nullptr;
        int count = 0;
    };
    // Static because Windows calls Counting without an object, so it can find a window's entry
    // only by handle.
    static std::map<HWND, Window>& windows() {
        static std::map<HWND, Window> all;
        return all;
    }
    static LRESULT CALLBACK Counting(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        Window& window = windows()[hwnd];
        if (msg == WM_SYSCOLORCHANGE) {
            ++window.count;
        }
        // A procedure got from SetWindowLongPtrA may be a special handle rather than an address,
        // so it has to be called through CallWindowProcA.
        return ::CallWindowProcA(window.original, hwnd, msg, wParam, lParam);
    }
};

using FormColoursTest = WithTestForm<>;

TEST_F(FormColoursTest, EveryChildControlHearsOfAColourSchemeChange) {
    SysColorChangeCounter counter;
    std::vector<HWND> children;
    // Walks the direct children only, not windows nested inside them.
    for (HWND child = ::GetWindow(form->Handle(), GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        counter.Watch(child);
        children.push_back(child);
    }
    // Two labels, the picture, the button and the progress bar.
    ASSERT_EQ(children.size(), 5u);

    // What Windows sends to top-level windows only.
    ::SendMessageA(form->Handle(), WM_SYSCOLORCHANGE, 0, 0);

    // SendMessageA returns after the form has handled the message. Exactly 1 rules out both a
    // child left out and one told twice.
    for (const HWND child : children) {
        char className[64] = {};
        ::GetClassNameA(child, className, sizeof(className));
        EXPECT_EQ(SysColorChangeCounter::Count(child), 1)
            << className << " " << ::GetDlgCtrlID(child);
    }
}

} // namespace
} // namespace qdx::vcl::test

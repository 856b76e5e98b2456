// The form's frame: client size, border styles and position as designed.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "test_form.h"

namespace qdx::vcl::test {
namespace {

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
    TApplication app(::GetModuleHandleA(nullptr));
    app.Initialize();
    TTestForm form(app, TestDesign(c.border, c.icons));
    ASSERT_NE(form.Handle(), nullptr);

    RECT client{};
    ASSERT_TRUE(::GetClientRect(form.Handle(), &client));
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
    EXPECT_LE(std::abs((frame.left + frame.right) / 2 - (work.left + work.right) / 2), 1);
    EXPECT_LE(std::abs((frame.top + frame.bottom) / 2 - (work.top + work.bottom) / 2), 1);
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

} // namespace
} // namespace qdx::vcl::test

// The controls: each a real child window of its standard class, with the
// behaviour the main window relies on.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "system_colours.h"
#include "test_form.h"

namespace qdx::vcl::test {
namespace {

using ControlsTest = WithTestForm<>;

std::string ClassOf(HWND hwnd) {
    char name[64] = {};
    ::GetClassNameA(hwnd, name, sizeof(name));
    return name;
}

TEST_F(ControlsTest, EveryControlIsAChildWindowOfItsStandardClass) {
    struct Case {
        const TControl& control;
        const char* className;
        int id;
    };
    const Case cases[] = {{form->Label, "Static", 11},
                          {form->Image, "Static", 13},
                          {form->Button, "Button", 14},
                          {form->Bar, "msctls_progress32", 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        ASSERT_NE(c.control.Handle(), nullptr);
        EXPECT_EQ(_stricmp(ClassOf(c.control.Handle()).c_str(), c.className), 0);
        EXPECT_EQ(::GetDlgItem(form->Handle(), c.id), c.control.Handle());
        EXPECT_EQ(::GetParent(c.control.Handle()), form->Handle());
    }
    EXPECT_EQ(::GetWindowLongPtrA(form->Image.Handle(), GWL_STYLE) & SS_TYPEMASK, SS_OWNERDRAW);
}

int ShownPosition(const TProgressBar& bar) {
    return static_cast<int>(::SendMessageA(bar.Handle(), PBM_GETPOS, 0, 0));
}

TEST_F(ControlsTest, ProgressBarHoldsPositionsWithinItsRangeAndReadsBackTheHeldValue) {
    struct Step {
        const char* what;
        int max;      // set first
        int position; // then this
        int expected;
    };
    const Step steps[] = {
        {"inside the range", 100, 50, 50},
        {"above the maximum", 100, 150, 100},
        {"one above the maximum", 100, 101, 100},
        {"below the minimum", 100, -5, 0},
        {"maximum lowered under the position", 12, 12, 12},
        {"above a lowered maximum", 12, 13, 12},
        {"back to zero", 120, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        form->Bar.SetMax(s.max);
        form->Bar.SetPosition(s.position);
        EXPECT_EQ(form->Bar.Position(), s.expected);
        EXPECT_EQ(ShownPosition(form->Bar), s.expected);
        EXPECT_EQ(form->Bar.Max(), s.max);
    }
}

TEST_F(ControlsTest, ProgressBarStepsOnePastTheMaximumStayFull) {
    // The upgrade's arithmetic: 143 steps of "position + 1" against 120.
    form->Bar.SetPosition(0);
    form->Bar.SetMax(120);
    for (int page = 1; page <= 143; ++page) {
        form->Bar.SetPosition(form->Bar.Position() + 1);
        ASSERT_EQ(form->Bar.Position(), page < 120 ? page : 120) << "page " << page;
    }
    EXPECT_EQ(ShownPosition(form->Bar), 120);

    // Lowering the maximum under the held position holds it at the new maximum.
    form->Bar.SetMax(12);
    EXPECT_EQ(form->Bar.Position(), 12);
    EXPECT_EQ(ShownPosition(form->Bar), 12);
    PBRANGE range{};
    ::SendMessageA(form->Bar.Handle(), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 12);
}

SIZE TextExtent(HWND control, const std::string& text) {
    SIZE size{};
    const qdx::win::unique_window_dc dc = qdx::win::getDc(control);
    const HFONT font = reinterpret_cast<HFONT>(::SendMessageA(control, WM_GETFONT, 0, 0));
    const qdx::win::unique_select selected = qdx::win::selectObject(dc.get().dc, font);
    ::GetTextExtentPoint32A(dc.get().dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

TEST_F(ControlsTest, LabelFollowsItsTextWithTheLeftEdgeFixed) {
    TLabel& label = form->Label;
    const TBounds first = label.Bounds();
    EXPECT_EQ(first.Left, 20);
    EXPECT_EQ(first.Top, 30);

    label.SetCaption("Upgrade Success! Please remove Quillodex!");
    const TBounds grown = label.Bounds();
    EXPECT_EQ(grown.Left, 20);
    EXPECT_EQ(grown.Top, 30);
    EXPECT_GT(grown.Width, first.Width * 5);
    EXPECT_EQ(grown.Width, TextExtent(label.Handle(), label.Caption()).cx);
    EXPECT_EQ(grown.Height, TextExtent(label.Handle(), label.Caption()).cy);

    label.SetCaption("V5");
    const TBounds shrunk = label.Bounds();
    EXPECT_EQ(shrunk.Left, 20);
    EXPECT_LT(shrunk.Width, grown.Width);
    EXPECT_EQ(shrunk.Width, TextExtent(label.Handle(), "V5").cx);

    // Empty: the size of one space, so it neither vanishes nor keeps the old text's.
    label.SetCaption("");
    const TBounds empty = label.Bounds();
    EXPECT_EQ(empty.Left, 20);
    EXPECT_EQ(empty.Width, TextExtent(label.Handle(), " ").cx);
    EXPECT_GT(empty.Width, 0);
    EXPECT_LT(empty.Width, shrunk.Width);

    char text[64] = {};
    ::GetWindowTextA(label.Handle(), text, sizeof(text));
    EXPECT_STREQ(text, "");
}

TEST_F(ControlsTest, LabelHeightFollowsItsFont) {
    // Same text, 16-pixel bold font against the form's 11-pixel font.
    const TBounds large = form->Label.Bounds();
    const TBounds small = form->SmallLabel.Bounds();
    EXPECT_GT(large.Height, small.Height);
    EXPECT_GT(large.Width, small.Width);
    EXPECT_EQ(small.Height, TextExtent(form->SmallLabel.Handle(), "ab").cy);
}

TEST_F(ControlsTest, ClickRunsTheHandlerWhateverTheEnabledState) {
    struct Counter : TObject {
        int clicks = 0;
        TObject* sender = nullptr;
        void Clicked(TObject* s) {
            ++clicks;
            sender = s;
        }
    } counter;
    form->Button.OnClick = Bind(&counter, &Counter::Clicked);

    struct Case {
        bool enabled;
        int byCode;  // clicks after Click()
        int byMouse; // clicks after a BM_CLICK, as a user's click
    };
    for (const Case c : {Case{true, 1, 1}, Case{false, 1, 0}}) {
        SCOPED_TRACE(c.enabled ? "enabled" : "disabled");
        form->Button.SetEnabled(c.enabled);
        EXPECT_EQ(form->Button.Enabled(), c.enabled);
        EXPECT_EQ(::IsWindowEnabled(form->Button.Handle()) != FALSE, c.enabled);

        counter.clicks = 0;
        form->Button.Click();
        EXPECT_EQ(counter.clicks, c.byCode);
        EXPECT_EQ(counter.sender, &form->Button);

        counter.clicks = 0;
        ::SendMessageA(form->Button.Handle(), BM_CLICK, 0, 0);
        EXPECT_EQ(counter.clicks, c.byMouse);
    }

    // A button with no handler does nothing when clicked.
    form->Button.OnClick = {};
    counter.clicks = 0;
    form->Button.Click();
    EXPECT_EQ(counter.clicks, 0);
}

TEST_F(ControlsTest, VisibleIsTheControlsOwnStateEvenOnAHiddenForm) {
    ASSERT_FALSE(::IsWindowVisible(form->Handle()));
    EXPECT_TRUE(form->Image.Visible());
    form->Image.SetVisible(false);
    EXPECT_FALSE(form->Image.Visible());
    EXPECT_EQ(::GetWindowLongPtrA(form->Image.Handle(), GWL_STYLE) & WS_VISIBLE, 0);
    form->Image.SetVisible(true);
    EXPECT_TRUE(form->Image.Visible());
}

TEST_F(ControlsTest, ImageLeavesOutItsLowerLeftColourAndDrawsUnscaledAtTheTopLeft) {
    const COLORREF silver = RGB(192, 192, 192);
    const COLORREF black = RGB(0, 0, 0);
    auto picture = MakePicture(silver, black);
    ASSERT_TRUE(picture);
    form->Image.SetPicture(std::move(picture));
    ASSERT_TRUE(form->Image.HasPicture());

    // The 6 x 5 control.
    const auto pixels = PaintedPixels(form->Image, 6, 5);
    ASSERT_EQ(pixels.size(), 5u);

    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    ASSERT_NE(face, silver) << "the test needs a face colour other than the key";
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            const bool ink = y == 0 && x < 4;
            EXPECT_EQ(pixels[y][x], ink ? black : face);
        }
    }
}

struct SchemeRow {
    const char* name;
    std::vector<std::pair<int, COLORREF>> colours; // set before the form is made
    COLORREF ink;                                  // the symbol's pixels
};

void PrintTo(const SchemeRow& row, std::ostream* out) {
    *out << row.name;
}

// The form made in the row's colours (none: the standard ones), which are put back
// when the test ends, also when it fails.
template <class Row> class WithColours : public WithTestForm<::testing::TestWithParam<Row>> {
  protected:
    void SetUp() override {
        if (!this->GetParam().colours.empty()) {
            colours.emplace(this->GetParam().colours);
            ASSERT_TRUE(colours->set());
        }
        WithTestForm<::testing::TestWithParam<Row>>::SetUp();
    }

    std::optional<qdx::test::SystemColours> colours;
};

using SymbolColourTest = WithColours<SchemeRow>;

// A symbol picture shows in the button text's colour, or in black or white where
// that would vanish on the face; in the standard colours exactly as the picture's
// own black.
TEST_P(SymbolColourTest, SymbolStandsOutOnTheFace) {
    const SchemeRow& row = GetParam();
    const COLORREF silver = RGB(192, 192, 192);
    TImage symbol(*form, {.Id = 16,
                          .Bounds = {100, 120, 6, 5},
                          .Bitmap = nullptr,
                          .Transparent = true,
                          .SymbolColor = clBtnText});
    symbol.SetPicture(MakePicture(silver, RGB(0, 0, 0)));
    ASSERT_TRUE(symbol.HasPicture());
    form->Image.SetPicture(MakePicture(silver, RGB(0, 0, 0)));

    const auto pixels = PaintedPixels(symbol, 6, 5);
    ASSERT_EQ(pixels.size(), 5u);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            const bool ink = y == 0 && x < 4;
            EXPECT_EQ(pixels[y][x], ink ? row.ink : face) << std::hex << pixels[y][x];
        }
    }
    if (row.colours.empty()) {
        EXPECT_EQ(pixels, PaintedPixels(form->Image, 6, 5)) << "not the picture's own colours";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, SymbolColourTest,
    ::testing::Values(
        SchemeRow{"Standard", {}, RGB(0, 0, 0)},
        SchemeRow{"HighContrastBlack", qdx::test::HighContrastBlack(), RGB(255, 255, 255)},
        // The text's colour would vanish on the face: white instead.
        SchemeRow{"TextLikeFace",
                  {{COLOR_BTNFACE, RGB(0, 0, 128)}, {COLOR_BTNTEXT, RGB(0, 0, 128)}},
                  RGB(255, 255, 255)},
        // The text has the background's own colour: still drawn.
        SchemeRow{"TextLikeBackground",
                  {{COLOR_BTNFACE, RGB(0, 0, 0)}, {COLOR_BTNTEXT, RGB(192, 192, 192)}},
                  RGB(192, 192, 192)}),
    [](const auto& info) { return std::string(info.param.name); });

struct LabelInkRow {
    const char* name;
    std::vector<std::pair<int, COLORREF>> colours; // set before the form is made
    TColor designed;                               // the label's font colour
    COLORREF ink;                                  // the text colour it is drawn in
};

void PrintTo(const LabelInkRow& row, std::ostream* out) {
    *out << row.name;
}

using LabelInkTest = WithColours<LabelInkRow>;

// A label's text keeps its designed colour where that stands out from the form's
// face, and is black or white where the scheme would make it vanish.
TEST_P(LabelInkTest, TextStandsOutOnTheFace) {
    const LabelInkRow& row = GetParam();
    TLabel label(*form, {.Id = 16,
                         .Left = 20,
                         .Top = 90,
                         .Caption = "warning",
                         .Font = TFont{.Name = "Trebuchet MS",
                                       .Height = 13,
                                       .Bold = true,
                                       .Color = row.designed,
                                       .Charset = ANSI_CHARSET}});
    ASSERT_NE(label.Handle(), nullptr);

    // What the STATIC asks before it draws its text.
    const qdx::win::unique_hdc dc(::CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    const LRESULT brush =
        ::SendMessageA(form->Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.get()),
                       reinterpret_cast<LPARAM>(label.Handle()));
    const COLORREF text = ::GetTextColor(dc.get());
    const int mode = ::GetBkMode(dc.get());

    EXPECT_EQ(text, row.ink) << std::hex << text;
    EXPECT_EQ(mode, TRANSPARENT);
    EXPECT_EQ(brush, reinterpret_cast<LRESULT>(form->Brush()));
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, LabelInkTest,
    ::testing::Values(
        // Red on the standard face, as designed.
        LabelInkRow{"StandardRed", {}, clRed, RGB(255, 0, 0)},
        LabelInkRow{"StandardWindowText", {}, clWindowText, RGB(0, 0, 0)},
        // Red vanishes on black: white instead; the scheme's own text stays.
        LabelInkRow{"HighContrastBlackRed", qdx::test::HighContrastBlack(), clRed,
                    RGB(255, 255, 255)},
        LabelInkRow{"HighContrastBlackWindowText", qdx::test::HighContrastBlack(), clWindowText,
                    RGB(255, 255, 255)},
        // Red stands out on white.
        LabelInkRow{"HighContrastWhiteRed",
                    {{COLOR_BTNFACE, RGB(255, 255, 255)}, {COLOR_WINDOWTEXT, RGB(0, 0, 0)}},
                    clRed,
                    RGB(255, 0, 0)},
        // The scheme's text colour vanishes on its own face: white instead.
        LabelInkRow{"TextLikeFace",
                    {{COLOR_BTNFACE, RGB(0, 0, 128)}, {COLOR_WINDOWTEXT, RGB(0, 0, 128)}},
                    clWindowText,
                    RGB(255, 255, 255)},
        // Red on a light face too close to it: black.
        LabelInkRow{"RedOnPink", {{COLOR_BTNFACE, RGB(255, 128, 128)}}, clRed, RGB(0, 0, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qdx::vcl::test

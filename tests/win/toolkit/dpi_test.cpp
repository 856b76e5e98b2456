// A form told of another dpi (WM_DPICHANGED, as Windows sends it when the window
// moves to a monitor of another scale): it takes the suggested rectangle and every
// length of its 96-dpi design follows, and back at 96 it is what it was, to the pixel.
// Asked beforehand (WM_GETDPISCALEDSIZE), it names the size it will keep; its fonts
// stay smooth at every scale.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>

#include "dpi.h"
#include "dpi_scale.h"
#include "test_form.h"

namespace qdx::vcl::test {
namespace {

int FontHeight(HWND control) {
    const auto font = reinterpret_cast<HFONT>(::SendMessageA(control, WM_GETFONT, 0, 0));
    LOGFONTA info{};
    return font != nullptr && ::GetObjectA(font, sizeof(info), &info) != 0 ? info.lfHeight : 0;
}

RECT WindowRect(HWND hwnd) {
    RECT rc{};
    ::GetWindowRect(hwnd, &rc);
    return rc;
}

bool SameBounds(const TBounds& a, const TBounds& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height;
}

::testing::AssertionResult Placed(const TControl& control, const TBounds& expected) {
    const TBounds got = control.Bounds();
    if (SameBounds(got, expected)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "control " << control.Id() << " at " << got.Left << "," << got.Top << " " << got.Width
           << "x" << got.Height << ", expected " << expected.Left << "," << expected.Top << " "
           << expected.Width << "x" << expected.Height;
}

TBounds Scaled(const TBounds& design, int dpi) {
    return {scaleToDpi(design.Left, dpi), scaleToDpi(design.Top, dpi),
            scaleToDpi(design.Width, dpi), scaleToDpi(design.Height, dpi)};
}

// Sends what Windows sends: the new dpi in both words and the rectangle it suggests.
void ChangeDpi(HWND form, int dpi, RECT suggested) {
    ::SendMessageA(form, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

class FormDpiTest : public WithTestForm<::testing::TestWithParam<int>> {
  protected:
    void SetUp() override {
        WithTestForm::SetUp();
        ASSERT_EQ(form->Dpi(), DesignDpi) << "the tests' prefix runs at 96 dpi";
    }
};

TEST_P(FormDpiTest, EveryLengthFollowsTheNewDpiAndComesBackToThePixel) {
    const int dpi = GetParam();
    const HWND hwnd = form->Handle();
    const RECT before = WindowRect(hwnd);
    const TBounds label = form->Label.Bounds();
    const TBounds smallLabel = form->SmallLabel.Bounds();
    const TBounds image = form->Image.Bounds();
    const TBounds button = form->Button.Bounds();
    const TBounds bar = form->Bar.Bounds();

    const RECT suggested{before.left + 10, before.top + 20,
                         before.left + 10 + scaleToDpi(before.right - before.left, dpi),
                         before.top + 20 + scaleToDpi(before.bottom - before.top, dpi)};
    ChangeDpi(hwnd, dpi, suggested);

    EXPECT_EQ(form->Dpi(), dpi);
    const RECT after = WindowRect(hwnd);
    EXPECT_EQ(after.left, suggested.left);
    EXPECT_EQ(after.top, suggested.top);
    EXPECT_EQ(form->ClientWidth(), scaleToDpi(362, dpi));
    EXPECT_EQ(form->ClientHeight(), scaleToDpi(204, dpi));
    for (const TControl* control :
         std::initializer_list<const TControl*>{&form->Image, &form->Button, &form->Bar}) {
        EXPECT_TRUE(Placed(*control, Scaled(control->DesignBounds(), dpi)));
    }
    // Labels: the left edge and top scaled, the size that of the text in the scaled font.
    for (const TLabel* l : {&form->Label, &form->SmallLabel}) {
        EXPECT_EQ(l->Bounds().Left, scaleToDpi(l->DesignBounds().Left, dpi)) << l->Id();
        EXPECT_EQ(l->Bounds().Top, scaleToDpi(l->DesignBounds().Top, dpi)) << l->Id();
    }
    EXPECT_EQ(FontHeight(form->Label.Handle()), -scaleToDpi(16, dpi));
    const double wanted = label.Width * dpi / 96.0;
    EXPECT_LE(std::abs(form->Label.Bounds().Width - wanted), 0.1 * wanted + 1)
        << "label " << form->Label.Bounds().Width << " px wide, " << wanted << " wanted";
    EXPECT_GT(form->Label.Bounds().Height, label.Height);
    // The form's own font, for the button and the label without a font of its own.
    LOGFONTA formFont{};
    ASSERT_NE(::GetObjectA(form->FontHandle(), sizeof(formFont), &formFont), 0);
    EXPECT_EQ(formFont.lfHeight, -scaleToDpi(11, dpi));
    EXPECT_EQ(::SendMessageA(form->Button.Handle(), WM_GETFONT, 0, 0),
              reinterpret_cast<LRESULT>(form->FontHandle()));
    EXPECT_EQ(::SendMessageA(form->SmallLabel.Handle(), WM_GETFONT, 0, 0),
              reinterpret_cast<LRESULT>(form->FontHandle()));

    ChangeDpi(hwnd, DesignDpi, before);

    EXPECT_EQ(form->Dpi(), DesignDpi);
    const RECT back = WindowRect(hwnd);
    EXPECT_TRUE(::EqualRect(&back, &before));
    EXPECT_EQ(form->ClientWidth(), 362);
    EXPECT_EQ(form->ClientHeight(), 204);
    EXPECT_TRUE(Placed(form->Label, label));
    EXPECT_TRUE(Placed(form->SmallLabel, smallLabel));
    EXPECT_TRUE(Placed(form->Image, image));
    EXPECT_TRUE(Placed(form->Button, button));
    EXPECT_TRUE(Placed(form->Bar, bar));
    EXPECT_EQ(FontHeight(form->Label.Handle()), -16);
    EXPECT_EQ(FontHeight(form->Button.Handle()), -11);
}

INSTANTIATE_TEST_SUITE_P(Scales, FormDpiTest, ::testing::Values(120, 144, 192),
                         [](const auto& info) { return std::to_string(info.param) + "dpi"; });

// What Windows asks before a move to a monitor of another dpi: the window's size
// there. The answer is the size the window then keeps, at once: the client area of
// the scaled design and the frame around it, with no correction afterwards.
TEST_P(FormDpiTest, AnswersTheSizeItKeepsAtTheNewDpi) {
    const int dpi = GetParam();
    const HWND hwnd = form->Handle();
    const RECT before = WindowRect(hwnd);
    SIZE size{scaleToDpi(before.right - before.left, dpi),
              scaleToDpi(before.bottom - before.top, dpi)};
    ASSERT_EQ(::SendMessageA(hwnd, WmGetDpiScaledSize, static_cast<WPARAM>(dpi),
                             reinterpret_cast<LPARAM>(&size)),
              TRUE);
    EXPECT_GT(size.cx, scaleToDpi(362, dpi));
    EXPECT_GT(size.cy, scaleToDpi(204, dpi));

    const RECT suggested{before.left, before.top, before.left + size.cx, before.top + size.cy};
    ChangeDpi(hwnd, dpi, suggested);

    const RECT after = WindowRect(hwnd);
    EXPECT_EQ(after.left, suggested.left);
    EXPECT_EQ(after.top, suggested.top);
    EXPECT_EQ(after.right - after.left, size.cx) << "the window was resized again";
    EXPECT_EQ(after.bottom - after.top, size.cy) << "the window was resized again";
    EXPECT_EQ(form->ClientWidth(), scaleToDpi(362, dpi));
    EXPECT_EQ(form->ClientHeight(), scaleToDpi(204, dpi));
}

std::string FaceOf(HFONT font) {
    LOGFONTA info{};
    return font != nullptr && ::GetObjectA(font, sizeof(info), &info) != 0 ? info.lfFaceName : "";
}

// A font drawn from outlines scales smoothly; a bitmap font only comes in its few
// sizes, and text in it snaps to the nearest.
bool Scalable(HFONT font) {
    const qdx::win::unique_hdc dc(::CreateCompatibleDC(nullptr));
    if (!dc) {
        return false;
    }
    const qdx::win::unique_select selected = qdx::win::selectObject(dc.get(), font);
    TEXTMETRICA metrics{};
    const bool got = ::GetTextMetricsA(dc.get(), &metrics) != FALSE;
    return got && (metrics.tmPitchAndFamily & (TMPF_VECTOR | TMPF_TRUETYPE)) != 0;
}

// The button's text, in the form's font: at any scale but the design's in the
// scalable face of the same design, and back at 96 dpi the designed face again.
TEST_P(FormDpiTest, ButtonFontScalesAtEveryOtherDpi) {
    const int dpi = GetParam();
    const HWND hwnd = form->Handle();
    const auto buttonFont = [&] {
        return reinterpret_cast<HFONT>(::SendMessageA(form->Button.Handle(), WM_GETFONT, 0, 0));
    };
    EXPECT_EQ(FaceOf(buttonFont()), "MS Sans Serif");
    const RECT before = WindowRect(hwnd);

    ChangeDpi(hwnd, dpi, before);

    EXPECT_EQ(FaceOf(buttonFont()), "Microsoft Sans Serif");
    // Under Wine without its bitmap fonts every face here is drawn from outlines;
    // on Windows "MS Sans Serif" is a bitmap font and only the twin passes.
    EXPECT_TRUE(Scalable(buttonFont()));
    EXPECT_EQ(FontHeight(form->Button.Handle()), -scaleToDpi(11, dpi));

    ChangeDpi(hwnd, DesignDpi, before);

    EXPECT_EQ(FaceOf(buttonFont()), "MS Sans Serif");
    EXPECT_EQ(FontHeight(form->Button.Handle()), -11);
}

struct FaceRow {
    const char* face;
    int dpi;
    const char* made; // the face the font handle asks for
};

class FontFaceTest : public ::testing::TestWithParam<FaceRow> {};

TEST_P(FontFaceTest, BitmapFacesGiveWayToTheirScalableTwinsAwayFromTheDesignDpi) {
    const FaceRow& row = GetParam();
    const auto font = createFontHandle({.Name = row.face, .Height = 11}, row.dpi);
    ASSERT_TRUE(font);
    EXPECT_EQ(FaceOf(font.get()), row.made);
}

INSTANTIATE_TEST_SUITE_P(Faces, FontFaceTest,
                         ::testing::Values(FaceRow{"MS Sans Serif", 96, "MS Sans Serif"},
                                           FaceRow{"MS Sans Serif", 120, "Microsoft Sans Serif"},
                                           FaceRow{"MS Sans Serif", 144, "Microsoft Sans Serif"},
                                           FaceRow{"MS Sans Serif", 192, "Microsoft Sans Serif"},
                                           FaceRow{"ms sans serif", 144, "Microsoft Sans Serif"},
                                           FaceRow{"Trebuchet MS", 144, "Trebuchet MS"},
                                           FaceRow{"Microsoft Sans Serif", 96,
                                                   "Microsoft Sans Serif"}),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.face; *p != '\0'; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) {
                                     name += *p;
                                 }
                             }
                             return name + "_" + std::to_string(info.param.dpi) + "dpi";
                         });

bool Near(COLORREF a, COLORREF b, int tolerance) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

TEST_F(FormDpiTest, PictureIsStretchedAndStaysTransparent) {
    const COLORREF silver = RGB(192, 192, 192);
    const COLORREF black = RGB(0, 0, 0);
    auto picture = MakePicture(silver, black); // 4 x 3, black top row
    ASSERT_TRUE(picture);
    form->Image.SetPicture(std::move(picture));
    ChangeDpi(form->Handle(), 192, [&] {
        RECT rc{};
        ::GetWindowRect(form->Handle(), &rc);
        return rc;
    }());
    ASSERT_EQ(form->Image.Bounds().Width, 12);
    ASSERT_EQ(form->Image.Bounds().Height, 10);

    const auto pixels = PaintedPixels(form->Image, 12, 10);
    ASSERT_EQ(pixels.size(), 10u);

    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    ASSERT_FALSE(Near(face, silver, 24)) << "the test needs a face colour far from the key";
    // The black row is now two rows of eight; the key colour never shows; outside
    // the 8 x 6 picture the control is the form's colour.
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            const COLORREF got = pixels[y][x];
            EXPECT_FALSE(Near(got, silver, 8));
            if (x >= 8 || y >= 6) {
                EXPECT_EQ(got, face);
            } else if (y == 0 && x < 7) {
                EXPECT_TRUE(Near(got, black, 64)) << std::hex << got;
            } else if (y >= 3 && x < 7) {
                EXPECT_TRUE(Near(got, face, 8)) << std::hex << got;
            }
        }
    }
}

} // namespace
} // namespace qdx::vcl::test

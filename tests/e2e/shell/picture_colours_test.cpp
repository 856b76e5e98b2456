// The connected picture and the two red warning lines are seen in every colour
// scheme: in a high-contrast black scheme they stand out from the black face at
// every display scale, and in the standard colours they are as designed, to the
// pixel: the picture's own black, the lines' red.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "contrast.h"
#include "e2e_support.h"
#include "form1_ids.h"
#include "key_input.h"
#include "prefix_dpi.h"
#include "shell_fixture.h"
#include "system_colours.h"
#include "uidrive.h"
#include "unique_any.h"
#include "window_layout.h"
#include "window_probe.h"

namespace qdx::e2e::shell {
namespace {

// The symbol's pixels of the picture the program carries: every pixel that is not
// the colour of its lower-left one, top-down.
struct Symbol {
    int width = 0;
    int height = 0;
    std::vector<bool> ink;
    std::size_t count = 0;
};

std::optional<Symbol> programSymbol() {
    const win::unique_hmodule exe(
        ::LoadLibraryExW(binPath(L"quillodex-upgrade.exe").c_str(), nullptr,
                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    if (!exe) {
        return std::nullopt;
    }
    const win::unique_hbitmap bitmap(static_cast<HBITMAP>(
        ::LoadImageW(exe.get(), L"CONNECTED", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    const win::unique_window_dc screen = win::getDc(nullptr);
    const auto pixels =
        bitmap ? uidrive::bitmapPixels(screen.get().dc, bitmap.get()) : std::nullopt;
    if (!pixels) {
        return std::nullopt;
    }
    Symbol symbol{pixels->width, pixels->height, {}, 0};
    const std::uint32_t background = pixels->bits[std::size_t(pixels->height - 1) * pixels->width];
    for (const std::uint32_t p : pixels->bits) {
        symbol.ink.push_back((p & 0xFFFFFF) != (background & 0xFFFFFF));
        symbol.count += symbol.ink.back();
    }
    return symbol;
}

std::uint32_t dibPixel(COLORREF c) {
    return (std::uint32_t{GetRValue(c)} << 16) | (std::uint32_t{GetGValue(c)} << 8) | GetBValue(c);
}

// A pixel no one could take for the face: half the scale away in some channel.
bool standsOut(std::uint32_t pixel, std::uint32_t face) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(int((pixel >> shift) & 0xFF) - int((face >> shift) & 0xFF)) >= 128) {
            return true;
        }
    }
    return false;
}

// A pixel that stands out from the face by the program's legibility rule.
bool legibleOn(std::uint32_t pixel, std::uint32_t face) {
    const auto rgb = [](std::uint32_t p) {
        return Rgb{std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)};
    };
    return std::abs(brightness(rgb(pixel)) - brightness(rgb(face))) >= LegibleBrightnessDifference;
}

struct PictureCase {
    const char* name;
    bool highContrast;
    int dpi;
};

void PrintTo(const PictureCase& c, std::ostream* out) {
    *out << c.name;
}

// The program shown in the case's colours and scale, in front and painted; the
// colours and the scale are put back when the test ends, whatever its outcome.
class PictureColoursTest : public ShellTestWithParam<PictureCase> {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        readUnscaled();
    }

    // The program ends, closed, before the colours come back as the members go.
    void TearDown() override {
        if (window != nullptr && program) {
            finish();
        }
        ShellTest::TearDown();
    }

    void Show(const std::wstring& log) {
        const PictureCase& c = GetParam();
        if (c.highContrast) {
            colours.emplace(test::HighContrastBlack());
            ASSERT_TRUE(colours->set()) << "SetSysColors failed";
        }
        scale.emplace(c.dpi);
        ASSERT_TRUE(scale->set()) << "cannot write the prefix's LogPixels";
        ASSERT_NO_FATAL_FAILURE(startShown(namedSimulator(log + uidrive::fromUtf8(c.name))));
        ASSERT_TRUE(waitForPresent(window, L"V300R"));
        ASSERT_TRUE(bringToFront(window));
        // Painted once the window has nothing left to do.
        ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
    }

    std::optional<test::SystemColours> colours;
    std::optional<PrefixDpi> scale;
};

TEST_P(PictureColoursTest, SymbolStandsOutFromTheFace) {
    const PictureCase& c = GetParam();
    const std::optional<Symbol> symbol = programSymbol();
    ASSERT_TRUE(symbol) << "cannot read the program's picture";
    ASSERT_GT(symbol->count, 0u);
    ASSERT_NO_FATAL_FAILURE(Show(L"picture-"));

    const auto picture = onScreen(::GetDlgItem(window, form1::Image1Id));
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, scaled(41, c.dpi));
    ASSERT_EQ(picture->height, scaled(25, c.dpi));
    const std::uint32_t face = dibPixel(::GetSysColor(COLOR_BTNFACE));
    std::size_t standing = 0;
    for (const std::uint32_t p : picture->pixels) {
        standing += standsOut(p, face);
    }
    // The symbol's area grows with the square of the scale; blending at its edges
    // may take some of it.
    const std::size_t symbolArea = symbol->count * c.dpi * c.dpi / (96 * 96);
    std::cout << c.name << ": " << standing << " of the picture's " << picture->pixels.size()
              << " pixels stand out from the face (the symbol has " << symbolArea << ")\n";
    EXPECT_GE(standing * 4, symbolArea * 3) << "the symbol does not stand out from the face";
    EXPECT_LE(standing, symbolArea * 5 / 4) << "more stands out than the symbol";

    if (!c.highContrast && c.dpi == 96) {
        // As the picture always was: its own black on the face, the rest the face.
        std::size_t differing = 0;
        for (int y = 0; y < picture->height; ++y) {
            for (int x = 0; x < picture->width; ++x) {
                const bool ink = y < symbol->height && x < symbol->width &&
                                 symbol->ink[std::size_t(y) * symbol->width + x];
                differing +=
                    picture->pixels[std::size_t(y) * picture->width + x] != (ink ? 0u : face);
            }
        }
        EXPECT_EQ(differing, 0u) << "pixels differ from the black symbol on the face";
    }
    if (HasFailure()) {
        EXPECT_NO_THROW(screenshot(std::string("picture-") + c.name));
    }
}

TEST_P(PictureColoursTest, WarningLinesStandOutFromTheFace) {
    const PictureCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Show(L"warning-"));

    const std::uint32_t face = dibPixel(::GetSysColor(COLOR_BTNFACE));
    for (const PlacedControl& line : placeControls(window)) {
        if (line.design->font != &kWarningFont) {
            continue;
        }
        SCOPED_TRACE(describe(line));
        const auto shown = onScreen(line.hwnd);
        // The text in its designed red, as the line has always been drawn.
        const auto red = drawnText(line, c.dpi, kWarningFont.color);
        ASSERT_TRUE(shown && red);
        ASSERT_EQ(shown->pixels.size(), red->pixels.size());
        std::size_t text = 0;
        std::size_t standing = 0;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < shown->pixels.size(); ++i) {
            text += red->pixels[i] != face;
            standing += legibleOn(shown->pixels[i], face);
            differing += shown->pixels[i] != red->pixels[i];
        }
        std::cout << c.name << ": " << line.design->name << ": " << standing << " of "
                  << shown->pixels.size() << " pixels stand out from the face (the text covers "
                  << text << ")\n";
        ASSERT_GT(text, 100u) << "the designed text draws nothing here";
        // A quarter of the text's area and more: its strokes, not a few stray pixels
        // (the red in the standard colours: a third).
        EXPECT_GE(standing * 4, text) << "the line does not stand out from the face";
        if (!c.highContrast) {
            EXPECT_EQ(differing, 0u) << "pixels differ from the line's designed red";
        }
    }
    if (HasFailure()) {
        EXPECT_NO_THROW(screenshot(std::string("warning-") + c.name));
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, PictureColoursTest,
                         ::testing::Values(PictureCase{"Standard96dpi", false, 96},
                                           PictureCase{"Standard144dpi", false, 144},
                                           PictureCase{"HighContrastBlack96dpi", true, 96},
                                           PictureCase{"HighContrastBlack144dpi", true, 144}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qdx::e2e::shell

/*
 * Measures a live window against its 96 dpi design and reports each mismatch as a line of text; an
 * empty list means the check passed. placeControls takes one snapshot of the controls, and the
 * placement, bounds, width and font checks work on that list, while frameProblems asks the window
 * directly. The font check also goes back to the screen: drawnText paints the expected label,
 * onScreen copies the real one, and both go through drawn so that their pixels have the same
 * format. Callers pass the dpi the window is laid out at, since every expected length is scaled
 * from it.
 */
#include "window_layout.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>

#include "e2e_support.h"
#include "form1_ids.h"
#include "uidrive.h"
#include "unique_any.h"

namespace qdx::e2e::shell {

namespace {

// The format always writes a sign, which suits a deviation such as "+10.1". widthProblems cuts the
// first character off where it prints a plain length.
std::string fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f", value);
    return text;
}

// IntersectRect fails for rectangles that only touch or that have no area, so neighbours sharing
// an edge and labels without any extent do not count as overlapping.
bool overlap(const RECT& a, const RECT& b) {
    RECT both{};
    return ::IntersectRect(&both, &a, &b) != FALSE;
}

std::string windowTextOf(const PlacedControl& c) {
    return uidrive::toUtf8(c.text);
}

// Draws with `draw` into a screen-compatible bitmap and reads it back.
template <typename Draw> std::optional<ScreenPixels> drawn(int width, int height, Draw draw) {
    // A null window gives the DC of the whole screen. It is both the model for the bitmap's format
    // and, for onScreen, the source of the copy.
    const win::unique_window_dc screenDc = win::getDc(nullptr);
    const HDC screen = screenDc.get().dc;
    if (screen == nullptr) {
        return std::nullopt;
    }
    const win::unique_hdc memDc(::CreateCompatibleDC(screen));
    const HDC mem = memDc.get();
    if (mem == nullptr) {
        return std::nullopt;
    }
    // Made compatible with the screen, not with the memory DC: a new memory DC holds a 1x1
    // monochrome bitmap, and a bitmap modelled on it would lose the colours.
    win::unique_hbitmap bitmap(::CreateCompatibleBitmap(screen, width, height));
    if (!bitmap) {
        return std::nullopt;
    }
    bool ok = false;
    {
        // The inner scope puts the old bitmap back before GetDIBits runs, which requires that the
        // bitmap is not selected into a DC.
        const win::unique_select selected = win::selectObject(mem, bitmap.get());
        ok = draw(mem, screen);
    }
    if (!ok) {
        return std::nullopt;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height asks for top-down rows, so pixels[0] is the top left corner. At 32 bits a
    // pixel the rows need no padding, and width * height elements hold the image exactly.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    ScreenPixels result{width, height, std::vector<std::uint32_t>(std::size_t(width) * height)};
    // GetDIBits returns the number of rows copied; anything short of the full height counts as a
    // failure.
    if (::GetDIBits(mem, bitmap.get(), 0, height, result.pixels.data(), &info, DIB_RGB_COLORS) !=
        height) {
        return std::nullopt;
    }
    // The top byte of a 32-bit BI_RGB pixel carries no colour and may hold anything. It is cleared
    // so that whole values can be compared.
    for (auto& p : result.pixels) {
        p &= 0x00FFFFFF;
    }
    return result;
}

// The minus sign makes the height a character height instead of a cell height, which would include
// internal leading. A design height of 16 at 120 dpi is requested as -20.
win::unique_hfont createFont(const FontDesign& font, int dpi) {
    // The same request the window makes of the system.
    return win::unique_hfont(
        ::CreateFontA(-scaled(font.height, dpi), 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE,
                      FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font.face));
}

} // namespace

// The control must have a design font, because the pointer is followed unchecked; fontProblems
// filters out the others first. The bitmap takes the size of the placed control, so text beyond
// that rectangle is clipped here as well.
std::optional<ScreenPixels> drawnText(const PlacedControl& c, int dpi, COLORREF ink) {
    const int width = c.rect.right - c.rect.left;
    const int height = c.rect.bottom - c.rect.top;
    const std::string text = windowTextOf(c);
    const FontDesign& font = *c.design->font;
    auto handle = createFont(font, dpi);
    if (!handle) {
        return std::nullopt;
    }
    return drawn(width, height, [&](HDC mem, HDC) {
        RECT all{0, 0, width, height};
        ::FillRect(mem, &all, ::GetSysColorBrush(COLOR_BTNFACE));
        // Declared inside the callback, so the font is deselected before drawn reads the bitmap
        // and before the outer handle deletes it.
        const win::unique_select selected = win::selectObject(mem, handle.get());
        ::SetBkMode(mem, TRANSPARENT);
        ::SetTextColor(mem, ink);
        ::DrawTextA(mem, text.c_str(), static_cast<int>(text.size()), &all,
                    DT_LEFT | DT_EXPANDTABS);
        return true;
    });
}

namespace {

// The window-text colour is looked up at the time of the call, because it depends on the system's
// settings; the design's own colour is used for the rest.
std::optional<ScreenPixels> reference(const PlacedControl& c, int dpi) {
    const FontDesign& font = *c.design->font;
    return drawnText(c, dpi, font.windowText ? ::GetSysColor(COLOR_WINDOWTEXT) : font.color);
}

} // namespace

// Copies from the screen, not from the control's own DC, so it sees what a user sees, including
// anything lying on top. A control with an empty client area gives nullopt, as there is no bitmap
// to make.
std::optional<ScreenPixels> onScreen(HWND control) {
    RECT rc{};
    POINT origin{0, 0};
    if (!::GetClientRect(control, &rc) || !::ClientToScreen(control, &origin) || rc.right <= 0 ||
        rc.bottom <= 0) {
        return std::nullopt;
    }
    return drawn(rc.right, rc.bottom, [&](HDC mem, HDC screen) {
        return ::BitBlt(mem, 0, 0, rc.right, rc.bottom, screen, origin.x, origin.y, SRCCOPY) !=
               FALSE;
    });
}

const std::vector<ControlDesign>& mainWindowControls() {
    using namespace form1;
    // Built once and never changed afterwards, so the design pointers that placeControls stores in
    // its results stay valid for the whole run.
    static const std::vector<ControlDesign> controls{
        {"Label2", Label2Id, 13, 12, 335, 0, &kWarningFont},
        {"Label3", Label3Id, 21, 36, 317, 0, &kWarningFont},
        {"Label1", Label1Id, 29, 64, 138, 0, &kLabelFont},
        {"Image1", Image1Id, 176, 64, 41, 25, nullptr},
        {"Label13", Label13Id, 30, 96, 113, 0, &kLabelFont},
        {"Label14", Label14Id, 150, 96, 0, 0, &kLabelFont},
        {"BitBtn3", BitBtn3Id, 144, 136, 73, 25, nullptr},
        {"Label4", Label4Id, 12, 168, 76, 0, &kLabelFont},
        {"ProgressBar1", ProgressBar1Id, 92, 173, 171, 16, nullptr},
        {"Label5", Label5Id, 272, 168, 0, 0, &kLabelFont},
    };
    return controls;
}

// Returns one entry per design row in the same order, even for a missing control. Such an entry
// keeps a null handle and an all-zero rectangle, so the checks must test hwnd before they use the
// rest.
std::vector<PlacedControl> placeControls(HWND window) {
    std::vector<PlacedControl> placed;
    for (const ControlDesign& design : mainWindowControls()) {
        PlacedControl c;
        c.design = &design;
        c.hwnd = ::GetDlgItem(window, design.id);
        if (c.hwnd != nullptr && ::GetWindowRect(c.hwnd, &c.rect)) {
            ::MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&c.rect), 2);
            // Reads the control's own style bit. IsWindowVisible would also demand that the parent
            // windows are visible.
            c.visible = (::GetWindowLongPtrW(c.hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
            c.text = uidrive::windowText(c.hwnd).value_or(L"");
        }
        placed.push_back(c);
    }
    return placed;
}

std::string describe(const PlacedControl& c) {
    std::ostringstream out;
    out << c.design->name;
    if (c.design->font != nullptr) {
        out << " \"" << windowTextOf(c) << "\"";
    }
    out << " (" << c.rect.left << "," << c.rect.top << " " << c.rect.right - c.rect.left << "x"
        << c.rect.bottom - c.rect.top << ")";
    return out.str();
}

std::vector<std::string> frameProblems(HWND window, int dpi) {
    std::vector<std::string> problems;
    const auto caption = uidrive::windowText(window);
    // A caption that cannot be read is an empty optional, which is unequal to any string, so it is
    // reported too, as "".
    if (caption != std::wstring(kProgramCaption)) {
        problems.push_back("caption \"" + uidrive::toUtf8(caption.value_or(L"")) + "\"");
    }
    RECT client{};
    ::GetClientRect(window, &client);
    const int width = scaled(kClientWidth, dpi);
    const int height = scaled(kClientHeight, dpi);
    // The design itself at 96 dpi; elsewhere within 2 px of its scaled size.
    const int slack = dpi == kDesignDpi ? 0 : 2;
    if (std::abs(client.right - width) > slack || std::abs(client.bottom - height) > slack) {
        problems.push_back("client area " + std::to_string(client.right) + "x" +
                           std::to_string(client.bottom) + ", designed 362x204, " +
                           std::to_string(width) + "x" + std::to_string(height) + " at " +
                           std::to_string(dpi) + " dpi");
    }
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    struct Bit {
        LONG_PTR bit;
        bool wanted;
        const char* name;
    };
    for (const Bit& b :
         {Bit{WS_CAPTION, true, "caption bar"}, Bit{WS_SYSMENU, true, "system menu"},
          Bit{WS_MINIMIZEBOX, true, "minimise box"}, Bit{WS_MAXIMIZEBOX, false, "maximise box"},
          Bit{WS_THICKFRAME, false, "sizing border"}}) {
        // Compares with the whole mask instead of testing for non-zero, because WS_CAPTION
        // consists of two bits, and a window with just one of them has no caption bar.
        if (((style & b.bit) == b.bit) != b.wanted) {
            problems.push_back(std::string(b.wanted ? "no " : "a ") + b.name);
        }
    }
    // The frame as drawn is the one the system computes for this style at `dpi`: the
    // window's outer size came from that frame, not from the design's 96 dpi one.
    using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    // Looked up at run time because older systems lack the function. Without it the frame
    // comparison is skipped and the other checks still count.
    const auto adjust = reinterpret_cast<AdjustForDpi>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("user32.dll"), "AdjustWindowRectExForDpi")));
    RECT outer{};
    // Starts as the real client area, which the call then grows by the frame. Subtracting the
    // client size on both sides leaves the frame alone: an outer width of 368 around 362 gives 6.
    RECT frame{0, 0, client.right, client.bottom};
    if (adjust != nullptr && ::GetWindowRect(window, &outer) &&
        adjust(&frame, static_cast<DWORD>(style), FALSE,
               static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)),
               static_cast<UINT>(dpi))) {
        const int drawnX = (outer.right - outer.left) - client.right;
        const int drawnY = (outer.bottom - outer.top) - client.bottom;
        const int wantedX = (frame.right - frame.left) - client.right;
        const int wantedY = (frame.bottom - frame.top) - client.bottom;
        if (drawnX != wantedX || drawnY != wantedY) {
            problems.push_back("frame " + std::to_string(drawnX) + "x" + std::to_string(drawnY) +
                               " px around the client area, AdjustWindowRectExForDpi gives " +
                               std::to_string(wantedX) + "x" + std::to_string(wantedY) + " at " +
                               std::to_string(dpi) + " dpi");
        }
    }
    return problems;
}

std::vector<std::string> placementProblems(const std::vector<PlacedControl>& controls, int dpi) {
    std::vector<std::string> problems;
    const RECT client{0, 0, scaled(kClientWidth, dpi), scaled(kClientHeight, dpi)};
    const std::string area = std::to_string(client.right) + "x" + std::to_string(client.bottom);
    for (const PlacedControl& c : controls) {
        if (c.hwnd == nullptr) {
            problems.push_back(std::string(c.design->name) + " is missing");
            continue;
        }
        // A control lies inside when clipping it to the client area changes nothing. One that
        // spans 300 to 370 in a 362 px wide area is clipped to 362 and so reported.
        RECT inside{};
        if (c.visible &&
            (!::IntersectRect(&inside, &c.rect, &client) || !::EqualRect(&inside, &c.rect))) {
            problems.push_back(describe(c) + " reaches outside the " + area + " client area");
        }
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        // Starting after i compares each pair once and never a control with itself.
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const PlacedControl& a = controls[i];
            const PlacedControl& b = controls[j];
            if (a.visible && b.visible && overlap(a.rect, b.rect)) {
                problems.push_back(describe(a) + " overlaps " + describe(b));
            }
        }
    }
    return problems;
}

// Hidden controls are checked as well, since they have a place in the design too.
std::vector<std::string> boundsProblems(const std::vector<PlacedControl>& controls, int dpi) {
    std::vector<std::string> problems;
    for (const PlacedControl& c : controls) {
        if (c.hwnd == nullptr) {
            continue; // placementProblems names it
        }
        const ControlDesign& d = *c.design;
        struct Edge {
            const char* name;
            int got;
            int designed;
        };
        std::vector<Edge> edges{{"left", c.rect.left, d.left}, {"top", c.rect.top, d.top}};
        // A height of 0 marks a label, whose size follows its font and text; only its left and top
        // edges are compared, and widthProblems judges the width.
        if (d.height != 0) {
            edges.push_back({"width", c.rect.right - c.rect.left, d.width});
            edges.push_back({"height", c.rect.bottom - c.rect.top, d.height});
        }
        for (const Edge& e : edges) {
            const int wanted = scaled(e.designed, dpi);
            // Example: a left edge designed at 144 is wanted at 180 for 120 dpi, so 178 to 182
            // pass and 183 is reported.
            if (std::abs(e.got - wanted) > 2) {
                problems.push_back(describe(c) + ": " + e.name + " " + std::to_string(e.got) +
                                   ", designed " + std::to_string(e.designed) + ", " +
                                   std::to_string(wanted) + " at " + std::to_string(dpi) + " dpi");
            }
        }
    }
    return problems;
}

std::vector<std::string> widthProblems(const std::vector<PlacedControl>& controls, int dpi) {
    std::vector<std::string> problems;
    for (const PlacedControl& c : controls) {
        // Skipping a design width of 0 also protects the division below.
        if (c.design->font == nullptr || c.design->width == 0 || c.hwnd == nullptr) {
            continue;
        }
        const int width = c.rect.right - c.rect.left;
        // Kept as a fraction so that rounding does not shift the percentage. A width of 138 at 120
        // dpi gives 172.5, and a label 190 px wide is then 10.1 % off and reported.
        const double wanted = c.design->width * static_cast<double>(dpi) / kDesignDpi;
        const double off = 100.0 * (width - wanted) / wanted;
        if (std::abs(off) > 10.0) {
            problems.push_back(describe(c) + " is " + std::to_string(width) +
                               " px wide, designed " + std::to_string(c.design->width) + " at " +
                               std::to_string(kDesignDpi) + " dpi, " + fixed(wanted).substr(1) +
                               " at " + std::to_string(dpi) + " (" + fixed(off) + " %); \"" +
                               c.design->font->face + "\" is drawn as \"" +
                               resolvedFace(*c.design->font) + "\" here");
        }
    }
    return problems;
}

std::vector<std::string> fontProblems(const std::vector<PlacedControl>& controls, int dpi) {
    std::vector<std::string> problems;
    for (const PlacedControl& c : controls) {
        if (c.design->font == nullptr || c.hwnd == nullptr || !c.visible || c.text.empty()) {
            continue;
        }
        const FontDesign& font = *c.design->font;
        const std::string asked = std::string("\"") + font.face + "\" " +
                                  std::to_string(scaled(font.height, dpi)) + " px" +
                                  (font.bold ? " bold" : "") + " in " + font.colorName;
        const auto want = reference(c, dpi);
        const auto got = onScreen(c.hwnd);
        // The reference has the size of the control's window rectangle and the copy that of its
        // client area. They must agree before the pixels can be compared by index.
        if (!want || !got || want->width != got->width || want->height != got->height) {
            problems.push_back(describe(c) + ": cannot compare its pixels");
            continue;
        }
        // A text that draws nothing would match an empty label.
        const std::uint32_t background = want->pixels.front();
        // Each comparison adds 0 or 1. Ink counts the reference's pixels that differ from its top
        // left one, which is taken as the background.
        std::size_t ink = 0;
        std::size_t differ = 0;
        for (std::size_t i = 0; i < want->pixels.size(); ++i) {
            ink += want->pixels[i] != background;
            differ += want->pixels[i] != got->pixels[i];
        }
        // Tested before the difference, because a match with a reference that shows almost no text
        // would prove nothing. After that a single differing pixel is enough for a problem.
        if (ink < 20) {
            problems.push_back(describe(c) + ": " + asked + " draws no text here");
        } else if (differ != 0) {
            problems.push_back(describe(c) + ": " + std::to_string(differ) + " of " +
                               std::to_string(want->pixels.size()) +
                               " pixels differ from its text in " + asked);
        }
    }
    return problems;
}

std::string resolvedFace(const FontDesign& font) {
    const win::unique_window_dc screenDc = win::getDc(nullptr);
    const HDC screen = screenDc.get().dc;
    if (screen == nullptr) {
        return "?";
    }
    auto handle = createFont(font, kDesignDpi);
    // Destroyed before the font handle and the DC declared above it, so the screen DC gets its old
    // font back before the font is deleted.
    const win::unique_select selected = win::selectObject(screen, handle.get());
    // The face name: under a replacement the family keeps the name asked for.
    std::string face = "?";
    // The first call only asks for the size, because the names follow the structure in the same
    // buffer. It returns 0 when the selected font is not an outline font, and the result stays
    // "?".
    const UINT size = ::GetOutlineTextMetricsA(screen, 0, nullptr);
    if (size > 0) {
        std::vector<char> buffer(size);
        auto* metrics = reinterpret_cast<OUTLINETEXTMETRICA*>(buffer.data());
        if (::GetOutlineTextMetricsA(screen, size, metrics) != 0) {
            // otmpFaceName is typed as a pointer but holds the name's byte offset from the start
            // of the structure, hence the addition to the buffer's address.
            face = buffer.data() + reinterpret_cast<std::uintptr_t>(metrics->otmpFaceName);
        }
    }
    return face;
}

std::optional<std::string> fontReplacement(const char* face) {
    char value[256] = {};
    DWORD size = sizeof value;
    // The face is the name of the registry value. Any failure gives nullopt: a missing key, a
    // value that is not a string, or one too long for the buffer.
    if (::RegGetValueA(HKEY_CURRENT_USER, "Software\\Wine\\Fonts\\Replacements", face,
                       RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::string(value);
}

} // namespace qdx::e2e::shell

#pragma once
// The main window's layout as designed at 96 dpi, and what the real window shows of
// it at a given dpi: each check names the control that is out of place.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qdx::e2e::shell {

struct FontDesign {
    const char* face;
    int height; // character height in pixels
    bool bold;
    COLORREF color;  // when not the system's window-text colour
    bool windowText; // clWindowText
    const char* colorName;
};

inline constexpr FontDesign kLabelFont{"Trebuchet MS", 16, true, 0, true, "window text"};
inline constexpr FontDesign kWarningFont{"Trebuchet MS", 13, true, RGB(255, 0, 0), false, "red"};

struct ControlDesign {
    const char* name;
    int id;
    int left;
    int top;
    int width;              // of the text at design time; 0 for a label without a fixed text
    int height;             // 0 for a label, whose height follows its font
    const FontDesign* font; // labels only
};

inline constexpr int kDesignDpi = 96;

// A length of the 96-dpi design at `dpi`, as the window scales it.
inline int scaled(int designed, int dpi) {
    return ::MulDiv(designed, dpi, kDesignDpi);
}

// The window's controls, top to bottom.
const std::vector<ControlDesign>& mainWindowControls();

inline constexpr int kClientWidth = 362;
inline constexpr int kClientHeight = 204;

struct PlacedControl {
    const ControlDesign* design = nullptr;
    HWND hwnd = nullptr;
    RECT rect{}; // in the window's client coordinates
    bool visible = false;
    std::wstring text;
};

// Every control of the design as the window places it; a control the window lacks
// has no handle.
std::vector<PlacedControl> placeControls(HWND window);

// Problems of the window as a whole: caption, client size at `dpi`, border.
std::vector<std::string> frameProblems(HWND window, int dpi);
// Controls outside the client area, and every pair of visible controls that overlap.
std::vector<std::string> placementProblems(const std::vector<PlacedControl>& controls, int dpi);
// Controls more than 2 px away from their design place at `dpi`: the left and top
// edges of every control, and the size of the controls whose size is fixed.
std::vector<std::string> boundsProblems(const std::vector<PlacedControl>& controls, int dpi);
// Labels of a fixed text more than 10 % wider or narrower than designed at `dpi`.
std::vector<std::string> widthProblems(const std::vector<PlacedControl>& controls, int dpi);
// Labels whose pixels on screen differ from their text drawn here in the design's
// font, its height scaled to `dpi`, and colour; the window must be uncovered.
std::vector<std::string> fontProblems(const std::vector<PlacedControl>& controls, int dpi);

struct ScreenPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, top-down
};

// The label's text as a STATIC of its style draws it, in the design's font at `dpi`
// and in `ink`: transparent, on the form's button-face colour.
std::optional<ScreenPixels> drawnText(const PlacedControl& label, int dpi, COLORREF ink);

// The client area of `control` as it is on screen now; the window must be uncovered.
std::optional<ScreenPixels> onScreen(HWND control);

// The face the system really draws for `font` in this prefix, e.g.
// "Liberation Sans Bold".
std::string resolvedFace(const FontDesign& font);

// The face the prefix's settings put in place of `face`; nullopt when none.
std::optional<std::string> fontReplacement(const char* face);

std::string describe(const PlacedControl& control);

} // namespace qdx::e2e::shell

#pragma once
// A font as the designer gives it: face, character height in pixels (at 96 dpi),
// weight, colour and character set.
#include <windows.h>

#include <string>

#include "unique_any.h"
#include "vcl_types.h"

namespace qdx::vcl {

struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = 11; // character height, without internal leading
    bool Bold = false;
    TColor Color = clWindowText;
    BYTE Charset = DEFAULT_CHARSET;
};

// The font at `dpi`, its height scaled from the design's 96; away from 96 a bitmap
// face gives way to its scalable twin ("MS Sans Serif": "Microsoft Sans Serif").
// Null when the system cannot make the font: the control then keeps the system font.
qdx::win::unique_hfont createFontHandle(const TFont& font, int dpi);

} // namespace qdx::vcl

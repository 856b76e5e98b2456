#include "font.h"

#include "dpi_scale.h"

namespace qdx::vcl {

qdx::win::unique_hfont CreateFontHandle(const TFont& font, int dpi) {
    // A negative height asks for the character height, as the designer measured it.
    return qdx::win::unique_hfont(
        ::CreateFontA(-qdx::ScaleToDpi(font.Height, dpi), 0, 0, 0, font.Bold ? FW_BOLD : FW_NORMAL,
                      FALSE, FALSE, FALSE, font.Charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font.Name.c_str()));
}

} // namespace qdx::vcl

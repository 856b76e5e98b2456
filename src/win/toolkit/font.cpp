#include "font.h"

#include "dpi_scale.h"

namespace qdx::vcl {

namespace {

// Bitmap faces come in a few sizes only, and text in them snaps to the nearest at
// any other scale; each has a scalable twin of the same design.
struct ScalableTwin {
    const char* bitmap;
    const char* scalable;
};
constexpr ScalableTwin ScalableTwins[] = {
    {"MS Sans Serif", "Microsoft Sans Serif"},
};

// At the design's dpi the face as designed, to the pixel; elsewhere a scalable one.
const char* faceAt(const std::string& face, int dpi) {
    if (dpi != DesignDpi) {
        for (const ScalableTwin& twin : ScalableTwins) {
            if (::lstrcmpiA(face.c_str(), twin.bitmap) == 0) {
                return twin.scalable;
            }
        }
    }
    return face.c_str();
}

} // namespace

qdx::win::unique_hfont createFontHandle(const TFont& font, int dpi) {
    // A negative height asks for the character height, as the designer measured it.
    return qdx::win::unique_hfont(
        ::CreateFontA(-qdx::scaleToDpi(font.Height, dpi), 0, 0, 0, font.Bold ? FW_BOLD : FW_NORMAL,
                      FALSE, FALSE, FALSE, font.Charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, faceAt(font.Name, dpi)));
}

} // namespace qdx::vcl

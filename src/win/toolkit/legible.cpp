/*
 * Resolves both colours through the scheme of the moment before comparing them, so system colour
 * indexes and plain RGB values can be mixed.
 */
#include "legible.h"

#include "contrast.h"

namespace qdx::vcl {

namespace {

Rgb toRgb(COLORREF colour) {
    return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

} // namespace

COLORREF legibleColor(TColor ink, TColor face) {
    const Rgb legible = legibleInk(toRgb(ColorToRGB(ink)), toRgb(ColorToRGB(face)));
    return RGB(legible.r, legible.g, legible.b);
}

} // namespace qdx::vcl

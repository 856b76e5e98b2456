#include "legible.h"

#include "contrast.h"

namespace qdx::vcl {

namespace {

Rgb ToRgb(COLORREF colour) {
    return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

} // namespace

COLORREF LegibleColor(TColor ink, TColor face) {
    const Rgb legible = LegibleInk(ToRgb(ColorToRGB(ink)), ToRgb(ColorToRGB(face)));
    return RGB(legible.r, legible.g, legible.b);
}

} // namespace qdx::vcl

/*
 * Judges by integer brightness whether an ink shows on its background.
 */
#include "contrast.h"

#include <cstdlib>

namespace qdx {

int brightness(Rgb colour) {
    // The weights sum to 1000, so adding 500 rounds to nearest.
    return (299 * colour.r + 587 * colour.g + 114 * colour.b + 500) / 1000;
}

Rgb legibleInk(Rgb ink, Rgb background) {
    const int face = brightness(background);
    if (std::abs(brightness(ink) - face) >= LegibleBrightnessDifference) {
        return ink;
    }
    return face >= 128 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
}

} // namespace qdx

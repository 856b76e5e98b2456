#pragma once
// Choosing an ink that can be seen on a background, from the colours alone: a
// colour scheme may make the usual ink vanish on its face colour.
#include <cstdint>

namespace qdx {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

// Perceived brightness, 0 to 255, with the weights of ITU-R BT.601.
int brightness(Rgb colour);

// Two brightnesses this far apart read as distinct, after W3C's evaluation and
// repair techniques.
inline constexpr int LegibleBrightnessDifference = 125;

// `ink` itself where it stands out from `background`; otherwise black or white,
// whichever stands out more.
Rgb legibleInk(Rgb ink, Rgb background);

} // namespace qdx

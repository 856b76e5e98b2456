#pragma once
// The window is designed at 96 pixels per inch; every length of the design is
// scaled to the window's dpi as Windows' MulDiv would, rounding halves away from zero.
namespace qdx {

inline constexpr int DesignDpi = 96;

constexpr int scaleToDpi(int value, int dpi) {
    const long long product = static_cast<long long>(value) * dpi;
    const long long half = DesignDpi / 2;
    return static_cast<int>(product >= 0 ? (product + half) / DesignDpi
                                         : -((-product + half) / DesignDpi));
}

} // namespace qdx

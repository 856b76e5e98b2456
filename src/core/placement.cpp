#include "placement.h"

namespace qdx {

namespace {

// The start of a span of `size` centred in [low, high), never before `low` and, when it
// fits, never past `high`.
int centredStart(int low, int high, int size) {
    const int start = low + (high - low - size) / 2;
    return start < low ? low : start;
}

} // namespace

ScreenRect centreOnWorkArea(const ScreenRect& workArea, int width, int height) {
    const int left = centredStart(workArea.left, workArea.right, width);
    const int top = centredStart(workArea.top, workArea.bottom, height);
    return {left, top, left + width, top + height};
}

} // namespace qdx

#pragma once
// Where a window of a given outer size opens: centred on one monitor's work area and
// kept wholly on it, whatever the other monitors around it look like.

namespace qdx {

// Screen coordinates; right and bottom are exclusive, as in a Win32 RECT.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The window's rectangle centred on `workArea`. A window larger than the work area in
// one direction keeps its top-left corner on it there, so the caption and the system
// menu stay reachable.
ScreenRect centreOnWorkArea(const ScreenRect& workArea, int width, int height);

} // namespace qdx

// Where a top-level window goes when its designed place would leave part of
// it outside the screen's available area (the desktop minus task bars and
// panels). Shared by every backend: each supplies only the area.
#pragma once

namespace ui {

struct TRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// The outer rectangle of a window of `width` x `height` whose designed outer
// corner is `left`, `top`: unchanged where it lies wholly inside `area`,
// otherwise moved the least distance along each axis that brings it inside.
// Along an axis where the window is larger than the area, it starts at the
// area's start, so its title bar and its left edge stay reachable. An empty
// area (no screen known) leaves the window where it was designed.
TRect FitInside(int left, int top, int width, int height, const TRect& area);

} // namespace ui

#include "ui/screen_fit.h"

#include <algorithm>

namespace ui {

namespace {

// The least shift of [start, start + length) into [areaStart, areaStart + areaLength).
int FitAxis(int start, int length, int areaStart, int areaLength) {
    if (length >= areaLength) {
        return areaStart;
    }
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

} // namespace

TRect FitInside(int left, int top, int width, int height, const TRect& area) {
    if (area.Width <= 0 || area.Height <= 0) {
        return {left, top, width, height};
    }
    return {FitAxis(left, width, area.Left, area.Width),
            FitAxis(top, height, area.Top, area.Height), width, height};
}

} // namespace ui

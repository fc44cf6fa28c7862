/*
 * Clamps a window's top-left corner into a work area, each axis on its own.
 */
#include "core/ui/window_place.h"

#include <algorithm>

namespace qv::ui {

namespace {

int32_t Into(int32_t start, int32_t size, int32_t areaStart, int32_t areaEnd) {
    // 64-bit arithmetic: stored positions come from a file and may be anything.
    const int64_t latest = static_cast<int64_t>(areaEnd) - size;
    // The far edge is applied first and the near edge last, so the near edge wins. In an area 0 to
    // 1920, start 1800 with size 400 gives 1520, and size 2500 gives 0.
    const int64_t placed = std::min<int64_t>(start, latest);
    return static_cast<int32_t>(std::max<int64_t>(placed, areaStart));
}

}  // namespace

ScreenPoint MoveIntoWorkArea(const ScreenRect& window, const ScreenRect& workArea) {
    const int64_t width = static_cast<int64_t>(window.right) - window.left;
    const int64_t height = static_cast<int64_t>(window.bottom) - window.top;
    // Reversed edges count as size 0.
    const auto clampSize = [](int64_t size) { return static_cast<int32_t>(std::clamp<int64_t>(size, 0, INT32_MAX)); };
    return {Into(window.left, clampSize(width), workArea.left, workArea.right),
            Into(window.top, clampSize(height), workArea.top, workArea.bottom)};
}

}  // namespace qv::ui

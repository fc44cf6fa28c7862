// Where a window is put back at start: a stored position is kept as it is
// unless the window would lie on no monitor at all, and then it is moved the
// shortest way into the nearest monitor's work area.
#pragma once

#include <cstdint>

namespace qv::ui {

struct ScreenRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct ScreenPoint {
    int32_t x = 0, y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// The top-left corner that brings `window` inside `workArea`: unchanged
// along an axis where it fits already, and at the work area's left or top
// edge where the window is larger than the area.
ScreenPoint MoveIntoWorkArea(const ScreenRect& window, const ScreenRect& workArea);

}  // namespace qv::ui

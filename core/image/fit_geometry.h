// Where a picture of sourceWidth x sourceHeight lands on an output of
// width x height for the three aspect settings: stretch, keep the aspect
// ratio (black bars), crop (the overflow cut evenly on both sides).
//
// The two fits differ in one pixel: `StretchBitmap` in keep mode draws the
// band between equal margins (so an odd remainder makes it one row or column
// taller than the rounded size), while `ResizeBitmap` draws exactly the
// rounded size from the halved margin. Both round floating-point sizes to
// nearest with ties to even and halve integers towards zero.
#pragma once

#include <cstdint>

namespace qv {

// The rectangle the whole source is drawn into; it may reach past the output
// on any side (crop), in which case the output shows the part inside it.
struct FitRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;

    int32_t Right() const { return left + width; }
    int32_t Bottom() const { return top + height; }
    bool operator==(const FitRect&) const = default;
};

// Aspect 0 (or any value but 1 and 2) stretches to the whole output.
FitRect StretchBitmapRect(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height,
                          int32_t aspect);
FitRect ResizeBitmapRect(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height,
                         int32_t aspect);

}  // namespace qv

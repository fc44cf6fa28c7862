// Screen regions apart from the screen: the region text the playlist keeps
// ("left,top,right,bottom"), the region a drag of the picker gives, and the
// entry's name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// A rectangle in screen pixels; right and bottom are one past the last pixel.
struct ScreenRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int64_t Width() const { return int64_t{right} - left; }
    int64_t Height() const { return int64_t{bottom} - top; }
    bool operator==(const ScreenRect&) const = default;
};

// The region text read back: the four fields as decimal integers, or the
// first field that is not one (a missing field reads as empty). Fields past
// the fourth are not read.
struct RegionTextResult {
    std::optional<ScreenRect> region;
    std::u16string invalidField;
};
RegionTextResult ParseRegionText(std::u16string_view text);

// "left,top,right,bottom".
std::u16string RegionText(const ScreenRect& region);

// The region between the point where a drag started and where it was last
// seen, whichever way it went.
ScreenRect DraggedRegion(int32_t startX, int32_t startY, int32_t lastX, int32_t lastY);

// The part of `region` that lies on `screen` (the virtual screen): all a
// grab can take, so nothing larger is ever allocated for it. A region that
// misses the screen, or is turned inside out, gives an empty one.
ScreenRect ClipToScreen(const ScreenRect& region, const ScreenRect& screen);

// Where a window stands that shows `margin` pixels outside `region` on every
// side, as a window takes it: each value, the sums included, inside int32.
struct WindowPlace {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const WindowPlace&) const = default;
};
WindowPlace PlaceAround(const ScreenRect& region, int32_t margin);

// The playlist name of a region entry: the translated label, ": ", the text.
std::u16string RegionEntryName(std::u16string_view translatedLabel, const ScreenRect& region);

}  // namespace qv

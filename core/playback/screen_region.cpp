/*
 * Arithmetic on rectangles and their text, with no state kept. ParseRegionText reads what
 * RegionText writes; DraggedRegion puts the corners in order, while parsed text may still be
 * inside out, which ClipToScreen and PlaceAround each reduce to an empty extent.
 */
#include "core/playback/screen_region.h"

#include <algorithm>
#include <limits>

#include "core/delimited_text.h"

namespace qv {

RegionTextResult ParseRegionText(std::u16string_view text) {
    const std::vector<std::u16string> fields = SplitDelimited(text, u',');
    int32_t values[4] = {};
    for (size_t i = 0; i < 4; ++i) {
        const std::u16string field = i < fields.size() ? fields[i] : std::u16string();
        const std::optional<int32_t> value = ParseDecimalInt32(std::u16string_view(field));
        // The caller must test region rather than invalidField, since a missing field fails with
        // an empty text too.
        if (!value) return {std::nullopt, field};
        values[i] = *value;
    }
    return {ScreenRect{values[0], values[1], values[2], values[3]}, {}};
}

std::u16string RegionText(const ScreenRect& region) {
    return FormatDecimal<char16_t>(region.left) + u"," + FormatDecimal<char16_t>(region.top) + u"," +
           FormatDecimal<char16_t>(region.right) + u"," + FormatDecimal<char16_t>(region.bottom);
}

ScreenRect DraggedRegion(int32_t startX, int32_t startY, int32_t lastX, int32_t lastY) {
    // The last point serves as the exclusive edge, so a click without movement gives an empty
    // region.
    return {std::min(startX, lastX), std::min(startY, lastY), std::max(startX, lastX), std::max(startY, lastY)};
}

ScreenRect ClipToScreen(const ScreenRect& region, const ScreenRect& screen) {
    ScreenRect clipped{std::max(region.left, screen.left), std::max(region.top, screen.top),
                       std::min(region.right, screen.right), std::min(region.bottom, screen.bottom)};
    // A region from 2000 to 2100 on a screen ending at 1920 gets left 2000 and right 1920; raising
    // right to 2000 makes the width 0 instead of negative.
    if (clipped.right < clipped.left) clipped.right = clipped.left;
    if (clipped.bottom < clipped.top) clipped.bottom = clipped.top;
    return clipped;
}

WindowPlace PlaceAround(const ScreenRect& region, int32_t margin) {
    constexpr int64_t kLow = std::numeric_limits<int32_t>::min(), kHigh = std::numeric_limits<int32_t>::max();
    // A negative margin counts as 0. The sums run in 64 bits, so an edge near the int32 limits is
    // clamped rather than overflowing.
    const int64_t m = std::max<int32_t>(margin, 0);
    const int64_t left = std::clamp<int64_t>(int64_t{region.left} - m, kLow, kHigh);
    const int64_t top = std::clamp<int64_t>(int64_t{region.top} - m, kLow, kHigh);
    // The far edge is kept where it and the width are each still an int32.
    const int64_t right =
        std::clamp<int64_t>(std::max<int64_t>(region.right, region.left) + m, left, std::min(kHigh, left + kHigh));
    // An inverted region counts as empty at its top edge: top 50, bottom 20 and margin 5 give 45
    // to 55, a height of 10.
    const int64_t bottom =
        std::clamp<int64_t>(std::max<int64_t>(region.bottom, region.top) + m, top, std::min(kHigh, top + kHigh));
    return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
            static_cast<int32_t>(bottom - top)};
}

std::u16string RegionEntryName(std::u16string_view translatedLabel, const ScreenRect& region) {
    return std::u16string(translatedLabel) + u": " + RegionText(region);
}

}  // namespace qv

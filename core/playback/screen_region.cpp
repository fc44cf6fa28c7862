#include "core/playback/screen_region.h"

#include <algorithm>

#include "core/delimited_text.h"

namespace qv {

RegionTextResult ParseRegionText(std::u16string_view text) {
    const std::vector<std::u16string> fields = SplitDelimited(text, u',');
    int32_t values[4] = {};
    for (size_t i = 0; i < 4; ++i) {
        const std::u16string field = i < fields.size() ? fields[i] : std::u16string();
        const std::optional<int32_t> value = ParseDecimalInt32(std::u16string_view(field));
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
    return {std::min(startX, lastX), std::min(startY, lastY), std::max(startX, lastX), std::max(startY, lastY)};
}

std::u16string RegionEntryName(std::u16string_view translatedLabel, const ScreenRect& region) {
    return std::u16string(translatedLabel) + u": " + RegionText(region);
}

}  // namespace qv

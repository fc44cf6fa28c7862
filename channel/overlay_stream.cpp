/*
 * Converts overlay text items to and from a stream of delimited UTF-16 records, and works out
 * where and how large they appear on a picture. FormatOverlayRecord and ParseOverlayRecord are the
 * two directions for one record, and their field order must stay the same. DrawnOverlayItems
 * parses a stream and then cuts it to what a camera draws. The scaling functions work relative to
 * a 640 x 480 reference, and the pictures layer uses the centre and origin ones too.
 */
#include "channel/overlay_stream.h"

#include <algorithm>
#include <limits>

#include "core/delimited_text.h"
#include "core/rounding.h"
#include "core/utf16_records.h"

namespace qv {

namespace {

constexpr size_t kFieldCount = 6;

}  // namespace

OverlayItem CentredOverlayItem(const OverlayTextBox& box) {
    return OverlayItem{box.text, box.face, box.size, box.color, box.left + box.width / 2, box.top + box.height / 2};
}

std::u16string FormatOverlayRecord(const OverlayItem& item) {
    std::u16string out = EncodeField<char16_t>(item.text, kOverlayDelimiter);
    out += kOverlayDelimiter;
    // A face name never holds the delimiter; the numbers cannot.
    out += item.face;
    for (int32_t number : {item.size, item.color, item.x, item.y}) {
        out += kOverlayDelimiter;
        out += FormatDecimal<char16_t>(number);
    }
    return out;
}

void AppendOverlayRecord(std::vector<uint8_t>& stream, const OverlayItem& item) {
    AppendUtf16Record(stream, FormatOverlayRecord(item));
}

std::vector<uint8_t> BuildOverlayStream(std::span<const OverlayItem> items) {
    std::vector<uint8_t> stream;
    for (const OverlayItem& item : items) AppendOverlayRecord(stream, item);
    return stream;
}

std::optional<OverlayItem> ParseOverlayRecord(std::u16string_view recordText) {
    std::vector<std::u16string> fields = SplitDelimited<char16_t>(recordText, kOverlayDelimiter);
    // Fields past the sixth are ignored, so a longer record still reads as an item.
    if (fields.size() < kFieldCount) return std::nullopt;
    OverlayItem item;
    int32_t* numbers[] = {&item.size, &item.color, &item.x, &item.y};
    for (size_t i = 0; i < 4; ++i) {
        const std::optional<int32_t> value = ParseDecimalInt32<char16_t>(fields[2 + i]);
        if (!value) return std::nullopt;
        *numbers[i] = *value;
    }
    item.text = std::move(fields[0]);
    item.face = std::move(fields[1]);
    return item;
}

std::vector<OverlayItem> ParseOverlayStream(std::span<const uint8_t> stream, size_t maxRecords) {
    std::vector<OverlayItem> items;
    for (const std::optional<std::u16string>& text : ReadUtf16Records(stream, maxRecords)) {
        // Skipped records still count towards maxRecords, which limits the records read and not
        // the items returned.
        if (!text) continue;
        if (std::optional<OverlayItem> item = ParseOverlayRecord(*text)) items.push_back(std::move(*item));
    }
    return items;
}

std::vector<OverlayItem> DrawnOverlayItems(std::span<const uint8_t> stream) {
    std::vector<OverlayItem> items = ParseOverlayStream(stream, kOverlayItemsDrawn);
    size_t letters = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        // Tested before the subtraction below, which therefore cannot wrap. Texts of 3000, 2000
        // and 10 letters become 3000 and 1096, and the third item is dropped.
        if (letters >= kOverlayLettersDrawn) {
            items.resize(i);
            break;
        }
        std::u16string& text = items[i].text;
        text.resize(std::min(text.size(), kOverlayLettersDrawn - letters));
        letters += text.size();
    }
    return items;
}

int32_t ScaleOverlayFontPoints(int32_t points, int32_t pictureHeight, int32_t pixelsPerInch) {
    if (pixelsPerInch <= 0) pixelsPerInch = kDefaultPixelsPerInch;
    // Rounded to whole pixels before scaling, which shows in the result: 10 points at 96 per inch
    // are 13 pixels, and on a picture 1440 high 39 pixels give 29 points, not 30.
    const int32_t pixelHeight = RoundHalfEven(static_cast<double>(points) * pixelsPerInch / 72.0);
    const double scale = static_cast<double>(pictureHeight) / kOverlayReferenceHeight;
    return RoundHalfEven(scale * pixelHeight * 72.0 / pixelsPerInch);
}

OverlayPoint ScaleOverlayCentre(int32_t x, int32_t y, int32_t pictureWidth, int32_t pictureHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0) return {};
    // Each axis has its own factor, unlike sizes, which follow the height. An x of 321 on a
    // picture 320 wide gives 160.5, and the tie goes to the even 160.
    const double fx = static_cast<double>(kOverlayReferenceWidth) / pictureWidth;
    const double fy = static_cast<double>(kOverlayReferenceHeight) / pictureHeight;
    return {RoundHalfEven(x / fx), RoundHalfEven(y / fy)};
}

OverlayPoint OverlayTextOrigin(OverlayPoint centre, int32_t textWidth, int32_t textHeight) {
    // A centre far outside the picture (from a record of any numbers) stays
    // far outside instead of wrapping round into it.
    const auto start = [](int32_t at, int32_t extent) {
        // Half an odd extent also rounds to even: 25 wide around 100 starts at 88, and 27 wide at
        // 86.
        const int64_t origin = int64_t{at} - RoundHalfEven(extent / 2.0);
        return static_cast<int32_t>(
            std::clamp<int64_t>(origin, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
    return {start(centre.x, textWidth), start(centre.y, textHeight)};
}

}  // namespace qv

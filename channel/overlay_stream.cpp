#include "channel/overlay_stream.h"

#include "core/delimited_text.h"
#include "core/rounding.h"

namespace qv {

namespace {

constexpr size_t kFieldCount = 6;

void PutInt32(std::vector<uint8_t>& out, int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(u >> shift));
}

int32_t GetInt32(const uint8_t* p) {
    const uint32_t u = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    return static_cast<int32_t>(u);
}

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
    const std::u16string text = FormatOverlayRecord(item);
    PutInt32(stream, static_cast<int32_t>(text.size() * 2));
    for (char16_t c : text) {
        stream.push_back(static_cast<uint8_t>(c & 0xFF));
        stream.push_back(static_cast<uint8_t>(c >> 8));
    }
}

std::vector<uint8_t> BuildOverlayStream(std::span<const OverlayItem> items) {
    std::vector<uint8_t> stream;
    for (const OverlayItem& item : items) AppendOverlayRecord(stream, item);
    return stream;
}

std::optional<OverlayItem> ParseOverlayRecord(std::u16string_view recordText) {
    std::vector<std::u16string> fields = SplitDelimited<char16_t>(recordText, kOverlayDelimiter);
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

std::vector<OverlayItem> ParseOverlayStream(std::span<const uint8_t> stream) {
    std::vector<OverlayItem> items;
    size_t pos = 0;
    while (stream.size() - pos >= 4) {
        const int32_t length = GetInt32(stream.data() + pos);
        pos += 4;
        if (length < 0 || static_cast<size_t>(length) > stream.size() - pos) break;
        const uint8_t* bytes = stream.data() + pos;
        pos += static_cast<size_t>(length);
        if (length % 2 != 0) continue;
        std::u16string text(static_cast<size_t>(length) / 2, u'\0');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (std::optional<OverlayItem> item = ParseOverlayRecord(text)) items.push_back(std::move(*item));
    }
    return items;
}

int32_t ScaleOverlayFontPoints(int32_t points, int32_t pictureHeight, int32_t pixelsPerInch) {
    if (pixelsPerInch <= 0) pixelsPerInch = kDefaultPixelsPerInch;
    const int32_t pixelHeight = RoundHalfEven(static_cast<double>(points) * pixelsPerInch / 72.0);
    const double scale = static_cast<double>(pictureHeight) / kOverlayReferenceHeight;
    return RoundHalfEven(scale * pixelHeight * 72.0 / pixelsPerInch);
}

OverlayPoint ScaleOverlayCentre(int32_t x, int32_t y, int32_t pictureWidth, int32_t pictureHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0) return {};
    const double fx = static_cast<double>(kOverlayReferenceWidth) / pictureWidth;
    const double fy = static_cast<double>(kOverlayReferenceHeight) / pictureHeight;
    return {RoundHalfEven(x / fx), RoundHalfEven(y / fy)};
}

OverlayPoint OverlayTextOrigin(OverlayPoint centre, int32_t textWidth, int32_t textHeight) {
    return {centre.x - RoundHalfEven(textWidth / 2.0), centre.y - RoundHalfEven(textHeight / 2.0)};
}

}  // namespace qv

// The overlay stream: the text items of the overlay composer as they travel
// to every camera. A stream is a plain sequence of records, each a signed
// 32-bit little-endian byte length and that many bytes of UTF-16LE text; the
// text is six fields joined by "|": text, face name, size in points, colour,
// and the item's centre x and y on the 642 x 480 composer canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr char16_t kOverlayDelimiter = u'|';
// The data store entry in which the composer keeps its items: the same
// records, with each item's left and top instead of its centre.
inline constexpr std::string_view kTextOverlayEntry = "textoverlay.txt";

struct OverlayItem {
    std::u16string text;
    std::u16string face;
    int32_t size = 0;     // points
    int32_t color = 0;    // 0x00BBGGRR, or 0xFF0000nn for system colour nn
    int32_t x = 0;        // centre on the canvas (the composer's stored copy: left edge)
    int32_t y = 0;        // centre on the canvas (the composer's stored copy: top edge)

    bool operator==(const OverlayItem&) const = default;
};

// An item of the composer as laid out on its canvas, with its text box
// measured in its own font.
struct OverlayTextBox {
    std::u16string text;
    std::u16string face;
    int32_t size = 0;
    int32_t color = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The stream's record for a laid-out item: its centre is left + width div 2,
// top + height div 2.
OverlayItem CentredOverlayItem(const OverlayTextBox& box);

// The record text of an item. The item's text is quoted when it holds the
// delimiter or begins with a double quote, so it reads back as written.
std::u16string FormatOverlayRecord(const OverlayItem& item);

void AppendOverlayRecord(std::vector<uint8_t>& stream, const OverlayItem& item);
std::vector<uint8_t> BuildOverlayStream(std::span<const OverlayItem> items);

// One record text back into an item; nothing when it has fewer than six
// fields or a number field that is not a decimal integer.
std::optional<OverlayItem> ParseOverlayRecord(std::u16string_view recordText);

// Every well-formed record among the first `maxRecords` of a stream, in
// order. A record with an odd length or unreadable fields is skipped; a
// negative length, or one that runs past the end, ends the stream.
std::vector<OverlayItem> ParseOverlayStream(std::span<const uint8_t> stream, size_t maxRecords = SIZE_MAX);

// What a camera draws of a stream at most: the first kOverlayItemsDrawn
// records, and kOverlayLettersDrawn letters in all.
inline constexpr size_t kOverlayItemsDrawn = 64;
inline constexpr size_t kOverlayLettersDrawn = 4096;

// The items of a stream that a camera can draw: the well-formed ones among
// the first kOverlayItemsDrawn records, their texts cut where
// kOverlayLettersDrawn letters in all are reached, and none after that. What
// the composer keeps of a stored stream, however long the stream is.
std::vector<OverlayItem> DrawnOverlayItems(std::span<const uint8_t> stream);

// Placement of a record on a picture of width x height pixels.
inline constexpr int kOverlayReferenceWidth = 640;
inline constexpr int kOverlayReferenceHeight = 480;
inline constexpr int kDefaultPixelsPerInch = 96;

// The point size to draw with, so that the text's height follows the
// picture's height relative to 480.
int32_t ScaleOverlayFontPoints(int32_t points, int32_t pictureHeight, int32_t pixelsPerInch = kDefaultPixelsPerInch);

struct OverlayPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const OverlayPoint&) const = default;
};

// The item's centre mapped onto the picture.
OverlayPoint ScaleOverlayCentre(int32_t x, int32_t y, int32_t pictureWidth, int32_t pictureHeight);

// Top-left corner of a text of the given measured size centred on `centre`.
OverlayPoint OverlayTextOrigin(OverlayPoint centre, int32_t textWidth, int32_t textHeight);

}  // namespace qv

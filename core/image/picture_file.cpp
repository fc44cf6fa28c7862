/*
 * Reads the picture size out of PNG, bitmap and JPEG headers without decoding pixels, and turns
 * the result into a refusal or an acceptance. CheckPictureFile asks DeclaredSize, which tries the
 * three parsers in turn; each checks the bytes it needs before reading them and returns nothing
 * when the format does not match. PictureRefusalMessage gives the text for the outcome.
 */
#include "core/image/picture_file.h"

#include <cstdlib>

#include "core/little_endian.h"

namespace qv {

namespace {

uint32_t BigEndian16(std::span<const uint8_t> in, size_t at) { return uint32_t{in[at]} << 8 | in[at + 1]; }
// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not run
// into a sign bit.
uint32_t BigEndian32(std::span<const uint8_t> in, size_t at) {
    return uint32_t{in[at]} << 24 | uint32_t{in[at + 1]} << 16 | uint32_t{in[at + 2]} << 8 | in[at + 3];
}

// The 24 bytes are the 8 of the signature, the chunk's length and type (4 each), then width at 16
// and height at 20.
std::optional<DeclaredPictureSize> PngSize(std::span<const uint8_t> file) {
    static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The signature, then the first chunk, which must be IHDR.
    if (file.size() < 24) return std::nullopt;
    for (size_t i = 0; i < sizeof(kSignature); ++i)
        if (file[i] != kSignature[i]) return std::nullopt;
    if (BigEndian32(file, 8) != 13 || file[12] != 'I' || file[13] != 'H' || file[14] != 'D' || file[15] != 'R')
        return std::nullopt;
    return DeclaredPictureSize{BigEndian32(file, 16), BigEndian32(file, 20)};
}

// The header's own size, at offset 14, tells which layout follows, so 18 bytes must be there
// before it can be read.
std::optional<DeclaredPictureSize> BitmapSize(std::span<const uint8_t> file) {
    if (file.size() < 18 || file[0] != 'B' || file[1] != 'M') return std::nullopt;
    const uint32_t header = ReadLe32(file, 14);
    if (header == 12 && file.size() >= 26)  // the old core header: 16-bit sizes
        return DeclaredPictureSize{ReadLe16(file, 18), ReadLe16(file, 20)};
    if (header < 40 || file.size() < 26) return std::nullopt;
    // Read as signed: a negative width is passed on as it is, and CheckPictureFile refuses it. The
    // height is widened to 64 bits before llabs, as -2^31 has no positive 32-bit counterpart.
    const auto width = static_cast<int32_t>(ReadLe32(file, 18));
    const auto height = static_cast<int32_t>(ReadLe32(file, 22));
    // A negative height is a picture stored top row first.
    return DeclaredPictureSize{width, std::llabs(int64_t{height})};
}

// Steps from marker to marker after the two opening bytes until a frame header gives the size.
std::optional<DeclaredPictureSize> JpegSize(std::span<const uint8_t> file) {
    if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return std::nullopt;
    size_t at = 2;
    while (at + 1 < file.size()) {
        if (file[at] != 0xFF) return std::nullopt;
        const uint8_t marker = file[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        at += 2;
        // Markers without a length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // the scan, or the end, before a frame header
        if (at + 2 > file.size()) return std::nullopt;
        const uint32_t length = BigEndian16(file, at);
        // The length counts its own two bytes, so a smaller one is malformed.
        if (length < 2) return std::nullopt;
        // C4, C8 and CC lie in the same range but are no frame headers: Huffman tables, a reserved
        // code and arithmetic coding conditions.
        const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            // Seven bytes reach the end of the width: length (2), precision (1), height (2), width
            // (2).
            if (length < 7 || at + 7 > file.size()) return std::nullopt;
            return DeclaredPictureSize{BigEndian16(file, at + 5), BigEndian16(file, at + 3)};
        }
        // From the length field to the next marker: at 4 with length 16 goes to 20.
        at += length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<DeclaredPictureSize> DeclaredSize(std::span<const uint8_t> file) {
    if (auto size = PngSize(file)) return size;
    if (auto size = BitmapSize(file)) return size;
    return JpegSize(file);
}

PictureRefusal CheckPictureFile(std::span<const uint8_t> file, int32_t maxWidth, int32_t maxHeight) {
    if (file.size() > kMaxPictureFileBytes) return PictureRefusal::kTooLarge;
    const std::optional<DeclaredPictureSize> size = DeclaredSize(file);
    // A JPEG frame header may leave its height to later (0): such a file
    // is not taken, as its size cannot be known before decoding.
    if (!size || size->width < 1 || size->height < 1) return PictureRefusal::kNotAPicture;
    if (size->width > maxWidth || size->height > maxHeight) return PictureRefusal::kTooLarge;
    return PictureRefusal::kNone;
}

std::string_view PictureRefusalMessage(PictureRefusal refusal) {
    switch (refusal) {
    case PictureRefusal::kNone:
        return {};
    case PictureRefusal::kUnreadable:
        return "The picture file could not be read.";
    case PictureRefusal::kNotAPicture:
        return "The file is not a bitmap, JPEG or PNG picture, or it is damaged.";
    case PictureRefusal::kTooLarge:
        return "The picture is too large: the overlay takes pictures of at most 1920 x 1080 pixels.";
    case PictureRefusal::kTooMany:
        return "The overlay holds at most 4 pictures. Remove one before inserting another.";
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

}  // namespace qv

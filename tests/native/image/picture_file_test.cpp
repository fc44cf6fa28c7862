// What the composer reads of a picture file before anything decodes it: the
// size its header declares, for each format taken, and the refusals of files
// that are cut, lie about their size or are no picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/image/picture_file.h"
#include "core/little_endian.h"

namespace qv {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the lowest `bytes` bytes of the value, most significant first, as PNG and JPEG store
// numbers: 1280 in two bytes gives 05 00. Higher bits are dropped, so a two-byte field holds at
// most 65535.
void PutBig(Bytes& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Yields 33 bytes: signature 0-7, chunk length 8-11, chunk type 12-15, width 16-19, height 20-23,
// then the rest of the header. The test cuts and patches by these offsets, so keeping 23 bytes
// loses the height's last byte. The CRC stays zero, yet such files are expected to pass.
Bytes Png(uint32_t width, uint32_t height) {
    Bytes file{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    PutBig(file, 13, 4);
    file.insert(file.end(), {'I', 'H', 'D', 'R'});
    PutBig(file, width, 4);
    PutBig(file, height, 4);
    file.insert(file.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});  // depth, colour type, ..., CRC
    return file;
}

// The file header takes 14 bytes, so the header's own size is at 14 and the width at 18. Writing
// stops after the bit count, at 30 bytes for the long form and 26 for the 12-byte one. A cut to 25
// leaves the long form three of its height's four bytes.
Bytes Bitmap(int32_t width, int32_t height, uint32_t headerBytes = 40) {
    Bytes file{'B', 'M'};
    file.insert(file.end(), 12, 0);  // file size, reserved, pixel offset
    AppendLe32(file, headerBytes);
    // The 12-byte header has 16-bit dimensions; every other size, even one no format defines, gets
    // the 32-bit layout.
    if (headerBytes == 12) {
        AppendLe16(file, static_cast<uint16_t>(width));
        AppendLe16(file, static_cast<uint16_t>(height));
        AppendLe16(file, 1);
        AppendLe16(file, 24);
    } else {
        AppendLe32(file, static_cast<uint32_t>(width));
        // A negative height, which marks top-down rows, is stored as two's complement: -48 becomes
        // 0xFFFFFFD0.
        AppendLe32(file, static_cast<uint32_t>(height));
        AppendLe16(file, 1);
        AppendLe16(file, 32);
    }
    return file;
}

// A JPEG's start: an APP0 segment, a quantisation table, then the frame
// header `frameMarker` with its size, then the scan.
Bytes Jpeg(uint32_t width, uint32_t height, uint8_t frameMarker = 0xC0) {
    Bytes file{0xFF, 0xD8, 0xFF, 0xE0};
    // A segment's length counts its own two bytes: 16 is 2 plus the 14 that follow, and likewise
    // 67 is 2 plus 65.
    PutBig(file, 16, 2);
    file.insert(file.end(), {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    file.insert(file.end(), {0xFF, 0xFF, 0xDB});  // a fill byte before the marker
    PutBig(file, 67, 2);
    file.insert(file.end(), 65, 1);
    file.insert(file.end(), {0xFF, frameMarker});
    PutBig(file, 11, 2);
    file.push_back(8);
    // The frame header holds height before width, the reverse of PNG.
    PutBig(file, height, 2);
    PutBig(file, width, 2);
    file.insert(file.end(), {1, 1, 0x11, 0});
    file.insert(file.end(), {0xFF, 0xDA, 0, 2});
    return file;
}

// Takes a copy, so the caller's file stays whole. `keep` must not exceed the file's size, or
// resize would append zeros instead of cutting.
Bytes Cut(Bytes file, size_t keep) {
    file.resize(keep);
    return file;
}

TEST(PictureFile, DeclaredSizesAndRefusals) {
    // Jpeg()'s frame header: its marker at 90, 91, its fields from 92.
    constexpr size_t kFrameMarker = 91;
    Bytes jpegScanFirst = Jpeg(10, 10);
    jpegScanFirst[kFrameMarker] = 0xDA;  // the frame header's marker made a scan's
    Bytes jpegShortSegment = Jpeg(10, 10);
    jpegShortSegment[5] = 1;  // APP0's length below its own two bytes
    Bytes pngWrongChunk = Png(10, 10);
    // Offset 12 is the first letter of the chunk type, after the 8-byte signature and 4-byte
    // length.
    pngWrongChunk[12] = 'i';
    struct Case {
        const char* what;
        Bytes file;
        // Independent of the refusal: a size can be read and still be refused, as with zero width
        // or 1921 columns. It is nullopt only where no size could be read.
        std::optional<DeclaredPictureSize> size;
        PictureRefusal refusal;
    } const cases[] = {
        {"PNG", Png(640, 480), DeclaredPictureSize{640, 480}, PictureRefusal::kNone},
        {"PNG at the limits", Png(1920, 1080), DeclaredPictureSize{1920, 1080}, PictureRefusal::kNone},
        {"PNG one wider", Png(1921, 1), DeclaredPictureSize{1921, 1}, PictureRefusal::kTooLarge},
        {"PNG one taller", Png(1, 1081), DeclaredPictureSize{1, 1081}, PictureRefusal::kTooLarge},
        {"PNG claiming 4 billion", Png(0xFFFFFFFF, 0xFFFFFFFF), DeclaredPictureSize{0xFFFFFFFF, 0xFFFFFFFF},
         PictureRefusal::kTooLarge},
        {"PNG of no width", Png(0, 10), DeclaredPictureSize{0, 10}, PictureRefusal::kNotAPicture},
        {"PNG cut in its header", Cut(Png(10, 10), 23), std::nullopt, PictureRefusal::kNotAPicture},
        {"PNG without IHDR first", pngWrongChunk, std::nullopt, PictureRefusal::kNotAPicture},
        {"bitmap bottom-up", Bitmap(64, 48), DeclaredPictureSize{64, 48}, PictureRefusal::kNone},
        {"bitmap top-down", Bitmap(64, -48), DeclaredPictureSize{64, 48}, PictureRefusal::kNone},
        {"bitmap with the largest negative height", Bitmap(64, INT32_MIN), DeclaredPictureSize{64, 2147483648LL},
         PictureRefusal::kTooLarge},
        {"bitmap of negative width", Bitmap(-64, 48), DeclaredPictureSize{-64, 48}, PictureRefusal::kNotAPicture},
        {"bitmap with the old core header", Bitmap(300, 200, 12), DeclaredPictureSize{300, 200},
         PictureRefusal::kNone},
        {"bitmap with an unknown header", Bitmap(30, 20, 20), std::nullopt, PictureRefusal::kNotAPicture},
        {"bitmap cut", Cut(Bitmap(30, 20), 25), std::nullopt, PictureRefusal::kNotAPicture},
        {"JPEG", Jpeg(1280, 720), DeclaredPictureSize{1280, 720}, PictureRefusal::kNone},
        {"progressive JPEG", Jpeg(1920, 1080, 0xC2), DeclaredPictureSize{1920, 1080}, PictureRefusal::kNone},
        {"JPEG too wide", Jpeg(4000, 100), DeclaredPictureSize{4000, 100}, PictureRefusal::kTooLarge},
        {"JPEG leaving its height to later", Jpeg(100, 0), DeclaredPictureSize{100, 0}, PictureRefusal::kNotAPicture},
        {"JPEG's scan before a frame header", jpegScanFirst, std::nullopt, PictureRefusal::kNotAPicture},
        {"JPEG segment shorter than its length field", jpegShortSegment, std::nullopt, PictureRefusal::kNotAPicture},
        {"JPEG cut in its frame header", Cut(Jpeg(10, 10), kFrameMarker + 5), std::nullopt,
         PictureRefusal::kNotAPicture},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, std::nullopt, PictureRefusal::kNotAPicture},
        {"GIF", Bytes{'G', 'I', 'F', '8', '9', 'a', 10, 0, 10, 0}, std::nullopt, PictureRefusal::kNotAPicture},
        {"empty", Bytes{}, std::nullopt, PictureRefusal::kNotAPicture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DeclaredSize(c.file), c.size);
        // The limits are inclusive: 1920 by 1080 passes, one more either way is too large.
        EXPECT_EQ(CheckPictureFile(c.file, 1920, 1080), c.refusal);
    }
}

// A file past the byte cap is refused before its header is looked at.
TEST(PictureFile, AFileLargerThanTheCapIsTooLarge) {
    Bytes file = Png(10, 10);
    // Zeros after the header bring the file to exactly the cap, which is still accepted. The
    // header never changes, so the one byte added below alone turns the answer.
    file.resize(kMaxPictureFileBytes, 0);
    EXPECT_EQ(CheckPictureFile(file, 1920, 1080), PictureRefusal::kNone);
    file.push_back(0);
    EXPECT_EQ(CheckPictureFile(file, 1920, 1080), PictureRefusal::kTooLarge);
}

TEST(PictureFile, EveryRefusalHasAMessage) {
    EXPECT_TRUE(PictureRefusalMessage(PictureRefusal::kNone).empty());
    // The list is written by hand, so a new refusal must be added here to be checked.
    for (PictureRefusal refusal : {PictureRefusal::kUnreadable, PictureRefusal::kNotAPicture,
                                   PictureRefusal::kTooLarge, PictureRefusal::kTooMany})
        EXPECT_FALSE(PictureRefusalMessage(refusal).empty());
}

}  // namespace
}  // namespace qv

// Device-independent bitmap header records, laid out byte for byte as the
// platform's BITMAPINFOHEADER and BITMAPINFO so they can cross processes and
// be read by portable code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

struct DibHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

// The 40-byte header followed by one 4-byte colour-table entry.
struct DibInfo {
    DibHeader bmiHeader;
    uint32_t bmiColors[1];
};

static_assert(sizeof(DibHeader) == 40);
static_assert(offsetof(DibHeader, biWidth) == 4);
static_assert(offsetof(DibHeader, biHeight) == 8);
static_assert(offsetof(DibHeader, biPlanes) == 12);
static_assert(offsetof(DibHeader, biBitCount) == 14);
static_assert(offsetof(DibHeader, biCompression) == 16);
static_assert(offsetof(DibHeader, biSizeImage) == 20);
static_assert(offsetof(DibHeader, biXPelsPerMeter) == 24);
static_assert(offsetof(DibHeader, biYPelsPerMeter) == 28);
static_assert(offsetof(DibHeader, biClrUsed) == 32);
static_assert(offsetof(DibHeader, biClrImportant) == 36);
static_assert(sizeof(DibInfo) == 44);
static_assert(offsetof(DibInfo, bmiColors) == 40);

constexpr uint32_t kBiRgb = 0;

// Bytes in one row of a DIB: rows are padded to a multiple of 4 bytes.
// Gives 0 for a negative or absurd width or bit count.
constexpr int64_t DibStride(int64_t width, int64_t bitCount) {
    if (width <= 0 || bitCount <= 0 || width > (1 << 24) || bitCount > 64) return 0;
    return ((width * bitCount + 31) / 32) * 4;
}

}  // namespace qv

// The camera's picture in the YUV layouts that browsers and call programs
// prefer to RGB: I420 (planar 4:2:0) and YUY2 (packed 4:2:2). Colours follow
// BT.601 with limited range (luma 16-235, chroma 16-240), the convention of
// webcams; chroma is the colour of each 2 x 2 (I420) or 2 x 1 (YUY2) block of
// pixels, averaged. Both layouts are written top row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/image/pixel_view.h"

namespace qv {

struct Yuv {
    uint8_t y = 0;
    uint8_t u = 0;
    uint8_t v = 0;
};

// One colour (blue, green, red) in BT.601 limited range, in 8-bit fixed point.
inline Yuv RgbToYuv(int b, int g, int r) {
    return Yuv{static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16),
               static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128),
               static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128)};
}

// Bytes of a frame: I420 holds the luma plane, then the U and the V plane of
// half the width and height (rounded up); YUY2 four bytes per two pixels of
// each row. Zero for a size that is no picture.
size_t I420FrameBytes(int32_t width, int32_t height);
size_t Yuy2FrameBytes(int32_t width, int32_t height);

// Converts a 24-bit picture into `target` at the picture's size. False, with
// nothing written, when the picture is not 24-bit or `target` is too short.
bool ConvertToI420(const PixelView& picture, std::span<uint8_t> target);
bool ConvertToYuy2(const PixelView& picture, std::span<uint8_t> target);

// How a camera sample holds its picture: 24-bit bottom-up rows padded to 4
// bytes, or one of the two YUV layouts above.
enum class SampleLayout { Bgr24, I420, Yuy2 };

// Bytes of a whole picture of that layout and size; zero for no picture.
size_t SampleBytes(SampleLayout layout, int32_t width, int32_t height);

// Black in the layout, for a picture of that size, over all of `sample`
// (which may be shorter or longer than the picture).
void FillBlackSample(SampleLayout layout, int32_t width, int32_t height, std::span<uint8_t> sample);

// The picture converted into `sample` in the layout; false, with nothing
// written, when it does not fit. A 24-bit picture is copied, and a short
// sample gets the bottom rows that fit, as CopyToSample does.
bool ConvertToSample(SampleLayout layout, const PixelView& picture, std::span<uint8_t> sample);

}  // namespace qv

/*
 * Sizes, fills and converts camera samples, leaving the arithmetic on pixel rows to the active
 * kernels. The size functions also define the layouts: both YUV converters check the target
 * against them before the first write, then place rows and planes with the same rounding, so sizes
 * and offsets must change together. The functions taking a SampleLayout pick the matching YUV
 * routine or treat the sample as a 24-bit bitmap.
 */
#include "core/image/yuv_frame.h"

#include <algorithm>
#include <cstring>

#include "core/dib.h"
#include "core/image/pixel_kernels.h"

namespace qv {
namespace {

bool IsPicture(int32_t width, int32_t height) { return width > 0 && height > 0; }

}  // namespace

size_t I420FrameBytes(int32_t width, int32_t height) {
    // Sizes are tested while still signed, since a negative one cast to size_t would turn into a
    // huge count.
    if (!IsPicture(width, height)) return 0;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    // Odd sizes round the chroma planes up: 5 x 3 needs 15 luma bytes and two planes of 3 x 2, 27
    // in all.
    return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
}

size_t Yuy2FrameBytes(int32_t width, int32_t height) {
    if (!IsPicture(width, height)) return 0;
    // An odd last pixel still takes a whole four-byte group, so a row 5 pixels wide has 12 bytes.
    return (static_cast<size_t>(width) + 1) / 2 * 4 * static_cast<size_t>(height);
}

bool ConvertToI420(const PixelView& picture, std::span<uint8_t> target) {
    if (picture.Empty() || picture.bytesPerPixel != 3) return false;
    const int32_t width = picture.width, height = picture.height;
    if (target.size() < I420FrameBytes(width, height)) return false;
    const size_t chromaWidth = (static_cast<size_t>(width) + 1) / 2;
    const size_t chromaHeight = (static_cast<size_t>(height) + 1) / 2;
    uint8_t* const lumaPlane = target.data();
    uint8_t* const uPlane = lumaPlane + static_cast<size_t>(width) * static_cast<size_t>(height);
    uint8_t* const vPlane = uPlane + chromaWidth * chromaHeight;

    const PixelKernels& kernels = ActivePixelKernels();
    // Rows go in pairs because two luma rows share one chroma row; y stays even, so y / 2 below is
    // the exact chroma row.
    for (int32_t y = 0; y < height; y += 2) {
        const bool pair = y + 1 < height;
        const uint8_t* upper = picture.Row(y);
        uint8_t* lumaUpper = lumaPlane + static_cast<size_t>(y) * static_cast<size_t>(width);
        const size_t chromaRow = static_cast<size_t>(y / 2) * chromaWidth;
        // With an odd height the last row has no partner. It is passed as both inputs, so the
        // chroma comes from that row alone, and the lower luma output is null, because the place
        // after the last luma row already belongs to the U plane.
        kernels.i420Rows(upper, pair ? picture.Row(y + 1) : upper, static_cast<size_t>(width), lumaUpper,
                         pair ? lumaUpper + width : nullptr, uPlane + chromaRow, vPlane + chromaRow);
    }
    return true;
}

bool ConvertToYuy2(const PixelView& picture, std::span<uint8_t> target) {
    if (picture.Empty() || picture.bytesPerPixel != 3) return false;
    const int32_t width = picture.width, height = picture.height;
    if (target.size() < Yuy2FrameBytes(width, height)) return false;
    const size_t rowBytes = (static_cast<size_t>(width) + 1) / 2 * 4;
    const PixelKernels& kernels = ActivePixelKernels();
    for (int32_t y = 0; y < height; ++y)
        kernels.yuy2Row(picture.Row(y), static_cast<size_t>(width), target.data() + static_cast<size_t>(y) * rowBytes);
    return true;
}

size_t SampleBytes(SampleLayout layout, int32_t width, int32_t height) {
    switch (layout) {
        case SampleLayout::I420:
            return I420FrameBytes(width, height);
        case SampleLayout::Yuy2:
            return Yuy2FrameBytes(width, height);
        case SampleLayout::Bgr24:
            break;
    }
    if (!IsPicture(width, height)) return 0;
    return static_cast<size_t>(DibStride(width, 24)) * static_cast<size_t>(height);
}

void FillBlackSample(SampleLayout layout, int32_t width, int32_t height, std::span<uint8_t> sample) {
    const Yuv black = RgbToYuv(0, 0, 0);
    switch (layout) {
        case SampleLayout::Bgr24:
            std::memset(sample.data(), 0, sample.size());
            return;
        case SampleLayout::I420: {
            // The luma plane, then both chroma planes.
            const size_t lumaBytes =
                IsPicture(width, height) ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
            // The minimum keeps the subtraction below from wrapping when the sample is shorter
            // than the luma plane; the chroma fill is then zero bytes long.
            const size_t luma = std::min(sample.size(), lumaBytes);
            std::memset(sample.data(), black.y, luma);
            // One fill covers both chroma planes because U and V are equal for black: (0 + 128) >>
            // 8 is 0, plus 128 gives 128, while luma comes to 16.
            std::memset(sample.data() + luma, black.u, sample.size() - luma);
            return;
        }
        case SampleLayout::Yuy2: {
            const uint8_t quad[4] = {black.y, black.u, black.y, black.v};
            // Rows are whole groups of four bytes, so the pattern stays in step across row
            // boundaries without knowing the width.
            for (size_t i = 0; i < sample.size(); ++i) sample[i] = quad[i % 4];
            return;
        }
    }
}

bool ConvertToSample(SampleLayout layout, const PixelView& picture, std::span<uint8_t> sample) {
    switch (layout) {
        case SampleLayout::I420:
            return ConvertToI420(picture, sample);
        case SampleLayout::Yuy2:
            return ConvertToYuy2(picture, sample);
        case SampleLayout::Bgr24:
            break;
    }
    // Any positive result counts as success here, so a partial copy passes, whereas the YUV
    // layouts demand room for the whole frame.
    return CopyToSample(picture, sample) > 0;
}

}  // namespace qv

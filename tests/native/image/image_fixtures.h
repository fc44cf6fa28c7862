// Small pictures for the image tests, stored exactly as a channel would hold
// them and in buffers of exactly the bytes the rows need (no padding after
// the last row), so any read past a picture is a read past its allocation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/dib.h"
#include "core/image/pixel_view.h"
#include "core/image/resampler.h"

namespace qv::test {

struct Bgr {
    uint8_t b = 0, g = 0, r = 0;
    bool operator==(const Bgr&) const = default;
};

struct DibPicture {
    DibHeader header{};
    std::vector<uint8_t> bytes;

    PixelView View() const { return *ViewDibFrame(header, bytes); }
};

// Pixel (x, y) counted from the top-left whatever the row order.
inline DibPicture MakeDib(int32_t width, int32_t height, int bitCount, bool topDown,
                          const std::function<Bgr(int32_t, int32_t)>& pixel) {
    DibPicture picture;
    picture.header.biSize = 40;
    picture.header.biWidth = width;
    picture.header.biHeight = topDown ? -height : height;
    picture.header.biPlanes = 1;
    picture.header.biBitCount = static_cast<uint16_t>(bitCount);
    picture.header.biCompression = kBiRgb;
    const int64_t stride = DibStride(width, bitCount);
    const int bytesPerPixel = bitCount / 8;
    picture.header.biSizeImage = static_cast<uint32_t>(stride * height);
    picture.bytes.assign(static_cast<size_t>(stride * (height - 1) + width * bytesPerPixel), 0xEE);
    for (int32_t y = 0; y < height; ++y) {
        const int32_t storedRow = topDown ? y : height - 1 - y;
        for (int32_t x = 0; x < width; ++x) {
            const Bgr p = pixel(x, y);
            uint8_t* at = picture.bytes.data() + storedRow * stride + x * bytesPerPixel;
            at[0] = p.b;
            at[1] = p.g;
            at[2] = p.r;
            if (bytesPerPixel == 4) at[3] = 0x5A;
        }
    }
    return picture;
}

inline Bgr PixelAt(const PixelView& view, int32_t x, int32_t y) {
    const uint8_t* p = view.Row(y) + static_cast<ptrdiff_t>(x) * view.bytesPerPixel;
    return Bgr{p[0], p[1], p[2]};
}

// A repeatable pattern with detail in every channel.
inline Bgr Noise(int32_t x, int32_t y) {
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return Bgr{static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16)};
}

inline constexpr ResampleFilter kAllFilters[] = {ResampleFilter::kNearest, ResampleFilter::kBilinear,
                                                 ResampleFilter::kBicubic, ResampleFilter::kAreaBilinear,
                                                 ResampleFilter::kAreaBicubic};

// An output picture that starts as garbage, so that a pixel left unwritten shows.
inline Bgr24Bitmap Garbage(int32_t width, int32_t height) {
    Bgr24Bitmap bitmap(width, height);
    std::fill(bitmap.Bytes().begin(), bitmap.Bytes().end(), uint8_t{0xA7});
    return bitmap;
}

}  // namespace qv::test

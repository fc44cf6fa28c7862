#include "core/image/yuv_frame.h"

namespace qv {
namespace {

bool IsPicture(int32_t width, int32_t height) { return width > 0 && height > 0; }

// Chroma of the sums of `count` pixels' blue, green and red, rounded.
inline void ChromaOfSums(int b, int g, int r, int count, uint8_t& u, uint8_t& v) {
    const int half = count / 2;
    const Yuv yuv = RgbToYuv((b + half) / count, (g + half) / count, (r + half) / count);
    u = yuv.u;
    v = yuv.v;
}

inline uint8_t Luma(const uint8_t* pixel) { return RgbToYuv(pixel[0], pixel[1], pixel[2]).y; }

}  // namespace

size_t I420FrameBytes(int32_t width, int32_t height) {
    if (!IsPicture(width, height)) return 0;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
}

size_t Yuy2FrameBytes(int32_t width, int32_t height) {
    if (!IsPicture(width, height)) return 0;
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

    for (int32_t y = 0; y < height; y += 2) {
        const bool pair = y + 1 < height;
        const uint8_t* upper = picture.Row(y);
        const uint8_t* lower = pair ? picture.Row(y + 1) : upper;
        uint8_t* lumaUpper = lumaPlane + static_cast<size_t>(y) * static_cast<size_t>(width);
        uint8_t* lumaLower = pair ? lumaUpper + width : nullptr;
        uint8_t* u = uPlane + static_cast<size_t>(y / 2) * chromaWidth;
        uint8_t* v = vPlane + static_cast<size_t>(y / 2) * chromaWidth;

        int32_t x = 0;
        for (; x + 1 < width; x += 2, upper += 6, lower += 6) {
            lumaUpper[x] = Luma(upper);
            lumaUpper[x + 1] = Luma(upper + 3);
            if (pair) {
                lumaLower[x] = Luma(lower);
                lumaLower[x + 1] = Luma(lower + 3);
            }
            // A single row counts twice, so the sums always cover four pixels.
            const int b = upper[0] + upper[3] + lower[0] + lower[3];
            const int g = upper[1] + upper[4] + lower[1] + lower[4];
            const int r = upper[2] + upper[5] + lower[2] + lower[5];
            ChromaOfSums(b, g, r, 4, u[x / 2], v[x / 2]);
        }
        if (x < width) {  // the last column of an odd width
            lumaUpper[x] = Luma(upper);
            if (pair) lumaLower[x] = Luma(lower);
            ChromaOfSums(upper[0] + lower[0], upper[1] + lower[1], upper[2] + lower[2], 2, u[x / 2], v[x / 2]);
        }
    }
    return true;
}

bool ConvertToYuy2(const PixelView& picture, std::span<uint8_t> target) {
    if (picture.Empty() || picture.bytesPerPixel != 3) return false;
    const int32_t width = picture.width, height = picture.height;
    if (target.size() < Yuy2FrameBytes(width, height)) return false;
    const size_t rowBytes = (static_cast<size_t>(width) + 1) / 2 * 4;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* pixel = picture.Row(y);
        uint8_t* out = target.data() + static_cast<size_t>(y) * rowBytes;
        int32_t x = 0;
        for (; x + 1 < width; x += 2, pixel += 6, out += 4) {
            out[0] = Luma(pixel);
            out[2] = Luma(pixel + 3);
            ChromaOfSums(pixel[0] + pixel[3], pixel[1] + pixel[4], pixel[2] + pixel[5], 2, out[1], out[3]);
        }
        if (x < width) {  // an odd width repeats the last pixel
            out[0] = out[2] = Luma(pixel);
            ChromaOfSums(pixel[0], pixel[1], pixel[2], 1, out[1], out[3]);
        }
    }
    return true;
}

}  // namespace qv

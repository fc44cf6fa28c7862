#include "core/image/decoded_frame.h"

#include <algorithm>

namespace qv {

namespace {

constexpr int32_t kLargestSide = 1 << 15;
constexpr int64_t kLargestPitch = int64_t{1} << 20;

// 8-bit fixed point, limited range: 255/219 for luma, the matrix's factors
// (scaled by 255/224) for chroma.
struct Coefficients {
    int y, rv, gu, gv, bu;
};
constexpr Coefficients kBt601{298, 409, 100, 208, 516};
constexpr Coefficients kBt709{298, 459, 55, 136, 541};

inline uint8_t Clamp(int value) { return static_cast<uint8_t>(std::clamp(value >> 8, 0, 255)); }

inline void PutPixel(const Coefficients& k, int y, int u, int v, uint8_t* out) {
    const int luma = k.y * (y - 16) + 128;
    u -= 128;
    v -= 128;
    out[0] = Clamp(luma + k.bu * u);
    out[1] = Clamp(luma - k.gu * u - k.gv * v);
    out[2] = Clamp(luma + k.rv * v);
}

int64_t ChromaRows(const DecodedPicture& p) { return (int64_t{p.codedHeight} + 1) / 2; }

bool IsPicture(const DecodedPicture& p) {
    if (p.width <= 0 || p.height <= 0 || p.codedWidth < p.width || p.codedHeight < p.height) return false;
    if (p.codedWidth > kLargestSide || p.codedHeight > kLargestSide) return false;
    const int64_t pitch = p.pitch < 0 ? -p.pitch : p.pitch;
    if (pitch == 0 || pitch > kLargestPitch) return false;
    // Only a 32-bit RGB buffer may hold its rows bottom up.
    if (p.pitch < 0 && p.layout != DecodedLayout::Rgb32) return false;
    const int64_t width = p.codedWidth;
    switch (p.layout) {
    case DecodedLayout::Nv12: return pitch >= (width + 1) / 2 * 2;
    case DecodedLayout::I420: return pitch % 2 == 0 && pitch / 2 >= (width + 1) / 2;
    case DecodedLayout::Yuy2: return pitch >= (width + 1) / 2 * 4;
    case DecodedLayout::Rgb32: return pitch >= width * 4;
    }
    return false;
}

}  // namespace

YuvMatrix DefaultMatrix(int32_t height) { return height >= 720 ? YuvMatrix::Bt709 : YuvMatrix::Bt601; }

size_t DecodedBytes(const DecodedPicture& p) {
    if (!IsPicture(p)) return 0;
    const int64_t pitch = p.pitch < 0 ? -p.pitch : p.pitch;
    const int64_t rows = p.codedHeight;
    switch (p.layout) {
    case DecodedLayout::Nv12: return static_cast<size_t>(pitch * (rows + ChromaRows(p)));
    case DecodedLayout::I420: return static_cast<size_t>(pitch * rows + pitch * ChromaRows(p));
    case DecodedLayout::Yuy2:
    case DecodedLayout::Rgb32: return static_cast<size_t>(pitch * rows);
    }
    return 0;
}

bool ConvertDecoded(const DecodedPicture& p, Bgr24Bitmap& target) {
    const size_t needed = DecodedBytes(p);
    if (needed == 0 || p.bytes.size() < needed) return false;
    target.Resize(p.width, p.height);
    const Bgr24View out = target.View();
    const Coefficients& k = p.matrix == YuvMatrix::Bt709 ? kBt709 : kBt601;
    const uint8_t* base = p.bytes.data();
    const int64_t pitch = p.pitch < 0 ? -p.pitch : p.pitch;
    const int32_t width = p.width;
    switch (p.layout) {
    case DecodedLayout::Nv12:
    case DecodedLayout::I420: {
        const uint8_t* lumaPlane = base;
        const uint8_t* chromaPlane = base + pitch * p.codedHeight;
        const bool nv12 = p.layout == DecodedLayout::Nv12;
        const int64_t chromaPitch = nv12 ? pitch : pitch / 2;
        const int64_t vPlaneOffset = chromaPitch * ChromaRows(p);
        for (int32_t y = 0; y < p.height; ++y) {
            const uint8_t* luma = lumaPlane + pitch * y;
            const uint8_t* chroma = chromaPlane + chromaPitch * (y / 2);
            uint8_t* row = out.Row(y);
            for (int32_t x = 0; x < width; ++x) {
                const int32_t half = x / 2;
                const int u = nv12 ? chroma[2 * half] : chroma[half];
                const int v = nv12 ? chroma[2 * half + 1] : chroma[vPlaneOffset + half];
                PutPixel(k, luma[x], u, v, row + 3 * x);
            }
        }
        break;
    }
    case DecodedLayout::Yuy2:
        for (int32_t y = 0; y < p.height; ++y) {
            const uint8_t* in = base + pitch * y;
            uint8_t* row = out.Row(y);
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* pair = in + 4 * (x / 2);
                PutPixel(k, pair[(x % 2) * 2], pair[1], pair[3], row + 3 * x);
            }
        }
        break;
    case DecodedLayout::Rgb32:
        for (int32_t y = 0; y < p.height; ++y) {
            // A bottom-up buffer holds the top row last.
            const int64_t stored = p.pitch < 0 ? p.codedHeight - 1 - y : y;
            const uint8_t* in = base + pitch * stored;
            uint8_t* row = out.Row(y);
            for (int32_t x = 0; x < width; ++x) {
                row[3 * x] = in[4 * x];
                row[3 * x + 1] = in[4 * x + 1];
                row[3 * x + 2] = in[4 * x + 2];
            }
        }
        break;
    }
    return true;
}

}  // namespace qv

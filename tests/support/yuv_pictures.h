// Turns a sample in one of the camera's YUV layouts back into the 24-bit
// bottom-up picture it was made from (BT.601, limited range), so readers of
// the camera look at every layout the same way. Written independently of the
// camera's own conversion, as a client's decoder would be.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tests/support/frame_patterns.h"

namespace qv::test {

enum class YuvLayout { I420, Yuy2 };

inline uint8_t Clamp255(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// One pixel into `target` (blue, green, red).
inline void YuvToBgr(int y, int u, int v, uint8_t* target) {
    const int c = 298 * (y - 16), d = u - 128, e = v - 128;
    target[0] = Clamp255((c + 516 * d + 128) >> 8);
    target[1] = Clamp255((c - 100 * d - 208 * e + 128) >> 8);
    target[2] = Clamp255((c + 409 * e + 128) >> 8);
}

// The picture as a bottom-up 24-bit DIB's bits; empty when `sample` is
// shorter than a picture of that size and layout.
inline std::vector<uint8_t> YuvToDib(YuvLayout layout, std::span<const uint8_t> sample, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    const size_t chromaWidth = (w + 1) / 2, chromaHeight = (h + 1) / 2;
    const size_t needed = layout == YuvLayout::I420 ? w * h + 2 * chromaWidth * chromaHeight : chromaWidth * 4 * h;
    if (sample.size() < needed) return {};
    std::vector<uint8_t> dib(DibRowBytes(width) * h, 0);
    for (size_t row = 0; row < h; ++row) {
        uint8_t* target = dib.data() + (h - 1 - row) * DibRowBytes(width);
        for (size_t x = 0; x < w; ++x) {
            int y = 0, u = 0, v = 0;
            if (layout == YuvLayout::I420) {
                const size_t chroma = (row / 2) * chromaWidth + x / 2;
                y = sample[row * w + x];
                u = sample[w * h + chroma];
                v = sample[w * h + chromaWidth * chromaHeight + chroma];
            } else {
                const uint8_t* pair = sample.data() + row * chromaWidth * 4 + (x / 2) * 4;
                y = pair[(x % 2) * 2];
                u = pair[1];
                v = pair[3];
            }
            YuvToBgr(y, u, v, target + x * 3);
        }
    }
    return dib;
}

}  // namespace qv::test

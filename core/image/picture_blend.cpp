#include "core/image/picture_blend.h"

#include <algorithm>

namespace qv {

namespace {

// x / 255 rounded to the nearest, for x up to 255 × 255.
inline uint8_t DivideBy255(uint32_t x) { return static_cast<uint8_t>((x + 128 + ((x + 128) >> 8)) >> 8); }

}  // namespace

void BlendOver(const Bgr24View& image, const BgraPicture& picture, int64_t left, int64_t top) {
    if (image.Empty() || !picture.Valid()) return;
    // The part of the picture that lies on the image, in the picture's pixels.
    const int64_t firstColumn = std::max<int64_t>(0, -left);
    const int64_t firstRow = std::max<int64_t>(0, -top);
    const int64_t endColumn = std::min<int64_t>(picture.width, int64_t{image.width} - left);
    const int64_t endRow = std::min<int64_t>(picture.height, int64_t{image.height} - top);
    if (firstColumn >= endColumn || firstRow >= endRow) return;
    for (int64_t row = firstRow; row < endRow; ++row) {
        const uint8_t* from = picture.pixels.data() + (static_cast<size_t>(row) * static_cast<size_t>(picture.width) +
                                                      static_cast<size_t>(firstColumn)) * 4;
        uint8_t* to = image.Row(static_cast<int32_t>(top + row)) + (left + firstColumn) * 3;
        for (int64_t column = firstColumn; column < endColumn; ++column, from += 4, to += 3) {
            const uint32_t alpha = from[3];
            if (alpha == 0) continue;
            if (alpha == 255) {
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
                continue;
            }
            for (int c = 0; c < 3; ++c) to[c] = DivideBy255(from[c] * alpha + to[c] * (255 - alpha));
        }
    }
}

}  // namespace qv

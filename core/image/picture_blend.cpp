#include "core/image/picture_blend.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// x / 255 rounded to the nearest, for x up to 255 × 255.
inline uint8_t DivideBy255(uint32_t x) { return static_cast<uint8_t>((x + 128 + ((x + 128) >> 8)) >> 8); }
// The same for two numbers up to 255 × 255 in the low and high 16 bits.
inline uint32_t DivideBy255Pair(uint32_t x) {
    const uint32_t t = x + 0x00800080;
    return ((t + ((t >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
}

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
        // Logos are mostly fully transparent or opaque: those pixels are
        // skipped or copied; the others blend blue and red side by side in
        // one 32-bit number, each in 16 bits, then green.
        for (int64_t column = firstColumn; column < endColumn; ++column, from += 4, to += 3) {
            const uint32_t alpha = from[3];
            if (alpha == 0) continue;
            if (alpha == 255) {
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
                continue;
            }
            const uint32_t rest = 255 - alpha;
            const uint32_t blueRed = (from[0] | uint32_t{from[2]} << 16) * alpha + (to[0] | uint32_t{to[2]} << 16) * rest;
            const uint32_t both = DivideBy255Pair(blueRed);
            to[0] = static_cast<uint8_t>(both);
            to[2] = static_cast<uint8_t>(both >> 16);
            to[1] = DivideBy255(from[1] * alpha + to[1] * rest);
        }
    }
}

namespace {

// The source taps of one axis for the outputs [begin, end) of a length
// scaled from `sourceLength` to `scaledLength`: each output's taps are
// `count` consecutive entries of `index` and `weight`, from `first`.
struct AxisTaps {
    std::vector<int32_t> first;
    std::vector<int32_t> count;
    std::vector<int32_t> index;
    std::vector<float> weight;
};

AxisTaps PlanAxis(int32_t sourceLength, int32_t scaledLength, int32_t begin, int32_t end) {
    AxisTaps taps;
    const double scale = static_cast<double>(scaledLength) / sourceLength;
    const double reach = std::max(1.0, 1.0 / scale);
    for (int32_t output = begin; output < end; ++output) {
        const double centre = (output + 0.5) / scale - 0.5;
        const auto low = static_cast<int64_t>(std::ceil(centre - reach));
        const auto high = static_cast<int64_t>(std::floor(centre + reach));
        taps.first.push_back(static_cast<int32_t>(taps.index.size()));
        double sum = 0;
        const size_t start = taps.weight.size();
        for (int64_t i = low; i <= high; ++i) {
            const double weight = 1.0 - std::abs(static_cast<double>(i) - centre) / reach;
            if (weight <= 0) continue;
            taps.index.push_back(static_cast<int32_t>(std::clamp<int64_t>(i, 0, sourceLength - 1)));
            taps.weight.push_back(static_cast<float>(weight));
            sum += weight;
        }
        for (size_t i = start; i < taps.weight.size(); ++i) taps.weight[i] = static_cast<float>(taps.weight[i] / sum);
        taps.count.push_back(static_cast<int32_t>(taps.weight.size() - start));
    }
    return taps;
}

uint8_t ToByte(float value) { return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

BgraPicture ScalePictureWindow(const BgraPicture& picture, int32_t scaledWidth, int32_t scaledHeight, int32_t left,
                               int32_t top, int32_t width, int32_t height) {
    BgraPicture window;
    if (!picture.Valid() || scaledWidth <= 0 || scaledHeight <= 0 || width <= 0 || height <= 0 || left < 0 ||
        top < 0 || int64_t{left} + width > scaledWidth || int64_t{top} + height > scaledHeight)
        return window;
    const AxisTaps columns = PlanAxis(picture.width, scaledWidth, left, left + width);
    const AxisTaps rows = PlanAxis(picture.height, scaledHeight, top, top + height);
    window.width = width;
    window.height = height;
    window.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // One output row at a time: the source rows combined, premultiplied,
    // across the picture's width; then each output pixel from that row.
    std::vector<float> combined(static_cast<size_t>(picture.width) * 4);
    uint8_t* out = window.pixels.data();
    for (int32_t y = 0; y < height; ++y) {
        std::fill(combined.begin(), combined.end(), 0.0f);
        for (int32_t t = 0; t < rows.count[y]; ++t) {
            const float weight = rows.weight[rows.first[y] + t];
            const uint8_t* from =
                picture.pixels.data() + static_cast<size_t>(rows.index[rows.first[y] + t]) * picture.width * 4;
            for (int32_t x = 0; x < picture.width; ++x, from += 4) {
                const float alpha = from[3] * weight;
                float* to = &combined[static_cast<size_t>(x) * 4];
                to[0] += from[0] * alpha;
                to[1] += from[1] * alpha;
                to[2] += from[2] * alpha;
                to[3] += alpha;
            }
        }
        for (int32_t x = 0; x < width; ++x, out += 4) {
            float sum[4] = {0, 0, 0, 0};
            for (int32_t t = 0; t < columns.count[x]; ++t) {
                const float weight = columns.weight[columns.first[x] + t];
                const float* from = &combined[static_cast<size_t>(columns.index[columns.first[x] + t]) * 4];
                for (int c = 0; c < 4; ++c) sum[c] += from[c] * weight;
            }
            out[3] = ToByte(sum[3]);
            // Back to straight alpha; a pixel with nothing of the picture keeps black.
            for (int c = 0; c < 3; ++c) out[c] = sum[3] > 0 ? ToByte(sum[c] / sum[3]) : 0;
        }
    }
    return window;
}

}  // namespace qv

/*
 * Chooses a size whose padded rows fit the channel, then delivers the grabbed picture at that
 * size. Make takes the size from FitScreenFrame, fills the header from it, and either passes the
 * caller's bytes through or resamples them into m_scaled. The pixels of a frame are borrowed in
 * both cases: they need the grab to stay alive, or last until a later Make draws into m_scaled
 * again.
 */
#include "core/playback/screen_frame.h"

#include <algorithm>
#include <cmath>

namespace qv {

std::optional<ScreenFrameSize> FitScreenFrame(int64_t width, int64_t height, int64_t capacity) {
    constexpr int64_t kBits = 24;
    // The smallest frame is one pixel: 3 bytes padded to 4.
    if (width <= 0 || height <= 0 || capacity < 4) return std::nullopt;
    const auto fits = [&](int64_t w, int64_t h) {
        const int64_t stride = DibStride(w, kBits);
        // Dividing the capacity asks the same as stride * h <= capacity, without a product that
        // could overflow.
        return stride > 0 && h <= capacity / stride;
    };
    if (!fits(width, height)) {
        // Scaled by the square root of the area ratio; the rows' padding may
        // then need a row less.
        const double scale = std::sqrt(static_cast<double>(capacity) /
                                       (3.0 * static_cast<double>(width) * static_cast<double>(height)));
        // Padding adds at most 3 bytes to a row, so a row of this width always fits: capacity 100
        // gives 32 pixels, 96 bytes.
        const int64_t widest = std::max<int64_t>(1, (capacity - 3) / 3);
        const auto widthFor = [&](int64_t h) {
            const double w = std::floor(static_cast<double>(width) * static_cast<double>(h) / static_cast<double>(height));
            // The limit of 1e15 comes before the cast, because converting a double beyond int64's
            // range is undefined.
            return std::clamp<int64_t>(static_cast<int64_t>(std::min(w, 1e15)), 1, widest);
        };
        // For 100 x 100 in 9800 bytes the scale is about 0.5715, so h and w start at 57. Rows of
        // 172 bytes then need 9804, and the loop goes down to 56 x 56 with 9408.
        int64_t h = std::max<int64_t>(1, static_cast<int64_t>(std::floor(static_cast<double>(height) * scale)));
        int64_t w = widthFor(h);
        // Fewer rows give a narrower row as well, so this ends at once unless
        // rounding left a row too many; one row of the widest width always fits.
        while (!fits(w, h)) {
            if (h == 1) return std::nullopt;
            h = std::max<int64_t>(1, std::min(h - 1, capacity / DibStride(w, kBits)));
            w = widthFor(h);
        }
        width = w;
        height = h;
    }
    const int64_t stride = DibStride(width, kBits);
    return ScreenFrameSize{static_cast<int32_t>(width), static_cast<int32_t>(height), stride, stride * height};
}

std::optional<ScreenFrameMaker::Frame> ScreenFrameMaker::Make(std::span<const uint8_t> grab, int32_t width,
                                                              int32_t height, int64_t capacity) {
    const std::optional<ScreenFrameSize> size = FitScreenFrame(width, height, capacity);
    const int64_t grabStride = DibStride(width, 24);
    // Counts the whole rows the grab holds, so that neither path below reads past its end.
    if (!size || grabStride <= 0 || static_cast<int64_t>(grab.size()) / grabStride < height) return std::nullopt;

    Frame frame{};
    DibHeader& header = frame.header;
    header.biSize = sizeof(DibHeader);
    header.biWidth = size->width;
    header.biHeight = size->height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = kBiRgb;
    header.biSizeImage = static_cast<uint32_t>(size->bytes);
    if (size->width == width && size->height == height) {
        frame.pixels = grab.first(static_cast<size_t>(size->bytes));
        return frame;
    }
    // Bottom-up rows: the top row is the last one in memory.
    const auto stride = static_cast<ptrdiff_t>(grabStride);
    // Starting at the last row in memory with a negative stride lets the resampler walk the
    // picture from its top row down.
    const PixelView source{grab.data() + (height - 1) * stride, -stride, width, height, 3};
    if (m_scaled.Width() != size->width || m_scaled.Height() != size->height) m_scaled.Resize(size->width, size->height);
    // first() below requires at least this many bytes.
    if (static_cast<int64_t>(m_scaled.Bytes().size()) < size->bytes) return std::nullopt;
    m_resampler.Draw(source, m_scaled.View(), FitRect{0, 0, size->width, size->height}, ResampleFilter::kAreaBilinear);
    frame.pixels = std::span<const uint8_t>(m_scaled.Bytes()).first(static_cast<size_t>(size->bytes));
    return frame;
}

}  // namespace qv

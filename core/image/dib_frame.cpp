/*
 * Reads a channel frame as 24-bit rows, copying only when it has to. LayoutOf settles the pixel
 * format from the header and colour word, then the size is checked before any memory is sized by
 * it. A 24- or 32-bit frame is first offered to ViewDibFrame; if that gives nothing, or for other
 * layouts, ConvertPixels fills the caller's bitmap row by row from the bytes present.
 */
#include "core/image/dib_frame.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

enum class FrameLayout { kBgr24, kBgrx32, kRgb555, kRgb565, kIndexed8 };

constexpr uint32_t kRed565 = 0xF800;
constexpr uint32_t kRed555 = 0x7C00;

std::optional<FrameLayout> LayoutOf(const DibHeader& header, uint32_t colourWord) {
    // For uncompressed frames the colour word plays no part in choosing the layout; it matters
    // later only as the colour of index 0.
    if (header.biCompression == kBiRgb) {
        switch (header.biBitCount) {
            case 8: return FrameLayout::kIndexed8;
            case 16: return FrameLayout::kRgb555;
            case 24: return FrameLayout::kBgr24;
            case 32: return FrameLayout::kBgrx32;
            default: return std::nullopt;
        }
    }
    if (header.biCompression == kBiBitfields && header.biBitCount == 16) {
        // The red mask alone separates the two 16-bit layouts, and any other mask is refused
        // rather than guessed.
        if (colourWord == kRed565) return FrameLayout::kRgb565;
        if (colourWord == kRed555) return FrameLayout::kRgb555;
    }
    return std::nullopt;
}

// A 5- or 6-bit channel widened to 8 bits, so that full intensity stays full.
constexpr uint8_t Widen5(uint32_t value) { return static_cast<uint8_t>((value << 3) | (value >> 2)); }
// The top bits are repeated at the bottom: 63 becomes 252 | 3 = 255, and 32 becomes 128 | 2 = 130.
constexpr uint8_t Widen6(uint32_t value) { return static_cast<uint8_t>((value << 2) | (value >> 4)); }

// `count` pixels of one stored row into blue-green-red triples.
void ConvertPixels(FrameLayout layout, const uint8_t* source, uint8_t* target, int64_t count, uint32_t colourWord) {
    switch (layout) {
        case FrameLayout::kBgr24:
            std::memcpy(target, source, static_cast<size_t>(count) * 3);
            return;
        case FrameLayout::kBgrx32:
            // Three of every four source bytes are copied; the fourth is dropped.
            for (int64_t x = 0; x < count; ++x, source += 4, target += 3) std::memcpy(target, source, 3);
            return;
        case FrameLayout::kRgb555:
        case FrameLayout::kRgb565:
            for (int64_t x = 0; x < count; ++x, source += 2, target += 3) {
                // The pixel is assembled low byte first, independent of the machine's byte order
                // and of alignment. In 5-6-5, 0xF800 gives red 31, widened to 255, with green and
                // blue 0.
                const uint32_t v = source[0] | (uint32_t{source[1]} << 8);
                target[0] = Widen5(v & 0x1F);
                if (layout == FrameLayout::kRgb565) {
                    target[1] = Widen6((v >> 5) & 0x3F);
                    target[2] = Widen5((v >> 11) & 0x1F);
                } else {
                    target[1] = Widen5((v >> 5) & 0x1F);
                    target[2] = Widen5((v >> 10) & 0x1F);
                }
            }
            return;
        case FrameLayout::kIndexed8: {
            // The one colour-table entry the header holds is blue, green, red, reserved.
            const uint8_t entry[3] = {static_cast<uint8_t>(colourWord), static_cast<uint8_t>(colourWord >> 8),
                                      static_cast<uint8_t>(colourWord >> 16)};
            for (int64_t x = 0; x < count; ++x, ++source, target += 3) {
                if (*source == 0)
                    std::memcpy(target, entry, 3);
                else
                    std::memset(target, 0, 3);
            }
            return;
        }
    }
}

}  // namespace

std::optional<PixelView> ReadDibFrame(const DibHeader& header, uint32_t colourWord, std::span<const uint8_t> pixels,
                                      Bgr24Bitmap& converted) {
    const std::optional<FrameLayout> layout = LayoutOf(header, colourWord);
    if (!layout) return std::nullopt;
    const int64_t width = header.biWidth;
    const int64_t signedHeight = header.biHeight;
    // Negating in 64 bits keeps the lowest 32-bit height from overflowing.
    const int64_t height = signedHeight < 0 ? -signedHeight : signedHeight;
    // The height is tested before it divides, and dividing avoids forming the product. At a height
    // of 1080 the widest accepted frame is 9259 pixels.
    if (width <= 0 || height <= 0 || width > kMaxFramePixels / height) return std::nullopt;
    const int64_t stride = DibStride(width, header.biBitCount);
    if (stride == 0) return std::nullopt;

    if (*layout == FrameLayout::kBgr24 || *layout == FrameLayout::kBgrx32) {
        // An empty result is not an error here: a frame with missing rows falls through to the
        // conversion below, which keeps what did arrive.
        if (const std::optional<PixelView> whole = ViewDibFrame(header, pixels)) return whole;
    }

    converted.Resize(static_cast<int32_t>(width), static_cast<int32_t>(height));
    const Bgr24View target = converted.View();
    if (target.Empty()) return std::nullopt;
    const int64_t bytesPerPixel = header.biBitCount / 8;
    const auto available = static_cast<int64_t>(pixels.size());
    // Stored rows run bottom-up for a positive height; the ones the bytes do
    // not reach stay black.
    for (int64_t stored = 0; stored < height && stored * stride < available; ++stored) {
        const int64_t start = stored * stride;
        // Only whole pixels count, and the width keeps row padding out. With 4 pixels at 24 bits
        // the stride is 12; given 20 bytes, the second row starts at 12 and gets min(4, 8 / 3) = 2
        // pixels.
        const int64_t count = std::min(width, (available - start) / bytesPerPixel);
        const int64_t y = signedHeight > 0 ? height - 1 - stored : stored;
        ConvertPixels(*layout, pixels.data() + start, target.Row(static_cast<int32_t>(y)), count, colourWord);
    }
    // This view points into the caller's bitmap, so it holds only while that bitmap lives and is
    // not resized.
    return PixelView(target);
}

}  // namespace qv

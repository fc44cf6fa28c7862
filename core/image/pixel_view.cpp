/*
 * Turns raw picture buffers into views addressed from the top row, and moves pixels between those
 * views. Sizes are checked once, when a view or bitmap is made; the copy and fill functions then
 * trust the view's geometry and test only for emptiness. A bottom-up buffer gets a pointer to its
 * last stored row and a negative step, so row 0 is the top in either order. ConvertToBgr24 and
 * CopyToSample share one row converter, which reduces 32-bit pixels to 24.
 */
#include "core/image/pixel_view.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

// Largest picture side we accept at all; DibStride refuses wider rows too.
constexpr int64_t kMaxSide = int64_t{1} << 24;

}  // namespace

std::optional<Bgr24View> ViewBgr24BottomUp(std::span<uint8_t> buffer, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || height > kMaxSide) return std::nullopt;
    const int64_t stride = DibStride(width, 24);
    if (stride == 0) return std::nullopt;
    // Both factors are bounded by now, so the 64-bit product cannot overflow. The last row's
    // padding must be present here, unlike in ViewDibFrame: 3 x 2 pixels need 2 * 12 = 24 bytes,
    // not 21.
    if (static_cast<uint64_t>(stride) * static_cast<uint64_t>(height) > buffer.size()) return std::nullopt;
    return Bgr24View{buffer.data() + (height - 1) * stride, -static_cast<ptrdiff_t>(stride), width, height};
}

// A top-down frame has a negative biHeight and so never matches.
bool IsSampleLayout(const DibHeader& header, int32_t width, int32_t height) {
    return header.biCompression == kBiRgb && header.biBitCount == 24 && width > 0 && height > 0 &&
           header.biWidth == width && header.biHeight == height;
}

std::optional<PixelView> ViewDibFrame(const DibHeader& header, std::span<const uint8_t> pixels) {
    if (header.biCompression != kBiRgb) return std::nullopt;
    if (header.biBitCount != 24 && header.biBitCount != 32) return std::nullopt;
    const int64_t width = header.biWidth;
    const int64_t signedHeight = header.biHeight;
    // Negated in 64 bits, because the lowest 32-bit height has no positive 32-bit counterpart; the
    // side limit then refuses it.
    const int64_t height = signedHeight < 0 ? -signedHeight : signedHeight;
    if (width <= 0 || height <= 0 || height > kMaxSide) return std::nullopt;
    const int64_t stride = DibStride(width, header.biBitCount);
    if (stride == 0) return std::nullopt;
    const int64_t bytesPerPixel = header.biBitCount / 8;
    // The last row's padding is never read, so a writer that left it out
    // still gives a whole picture.
    const int64_t needed = stride * (height - 1) + width * bytesPerPixel;
    if (pixels.data() == nullptr || static_cast<uint64_t>(needed) > pixels.size()) return std::nullopt;

    PixelView view;
    view.width = static_cast<int32_t>(width);
    view.height = static_cast<int32_t>(height);
    view.bytesPerPixel = static_cast<int32_t>(bytesPerPixel);
    if (signedHeight > 0) {
        view.top = pixels.data() + (height - 1) * stride;
        view.rowStep = -static_cast<ptrdiff_t>(stride);
    } else {
        view.top = pixels.data();
        view.rowStep = static_cast<ptrdiff_t>(stride);
    }
    return view;
}

// An impossible size becomes 0 x 0 with no bytes, for which View() returns an empty view. Growing
// may move the storage, so views taken earlier must not be used afterwards.
void Bgr24Bitmap::Resize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || height > kMaxSide || DibStride(width, 24) == 0) {
        width = 0;
        height = 0;
    }
    m_width = width;
    m_height = height;
    m_stride = DibStride(width, 24);
    m_bytes.assign(static_cast<size_t>(m_stride) * static_cast<size_t>(height), 0);
}

Bgr24View Bgr24Bitmap::View() {
    // Without rows, the offset below would be negative and applied to a pointer that may be null.
    if (m_bytes.empty()) return Bgr24View{};
    return Bgr24View{m_bytes.data() + (m_height - 1) * m_stride, -static_cast<ptrdiff_t>(m_stride), m_width, m_height};
}

PixelView Bgr24Bitmap::View() const {
    if (m_bytes.empty()) return PixelView{};
    return PixelView{m_bytes.data() + (m_height - 1) * m_stride, -static_cast<ptrdiff_t>(m_stride), m_width, m_height, 3};
}

namespace {

void ConvertRow(const uint8_t* source, int32_t bytesPerPixel, uint8_t* target, int32_t width) {
    if (bytesPerPixel == 3) {
        std::memcpy(target, source, static_cast<size_t>(width) * 3);
        return;
    }
    // Four-byte pixels lose their fourth byte.
    for (int32_t x = 0; x < width; ++x) {
        target[0] = source[0];
        target[1] = source[1];
        target[2] = source[2];
        source += 4;
        target += 3;
    }
}

}  // namespace

bool ConvertToBgr24(const PixelView& source, const Bgr24View& target) {
    if (source.width != target.width || source.height != target.height) return false;
    // Equal but empty pictures count as converted.
    if (source.Empty() || target.Empty()) return true;
    for (int32_t y = 0; y < source.height; ++y)
        ConvertRow(source.Row(y), source.bytesPerPixel, target.Row(y), source.width);
    return true;
}

size_t CopyToSample(const PixelView& picture, std::span<uint8_t> buffer) {
    if (picture.Empty()) return 0;
    const int64_t stride = DibStride(picture.width, 24);
    if (stride == 0) return 0;
    const size_t rowBytes = static_cast<size_t>(picture.width) * 3;
    size_t written = 0;
    // Sample rows run bottom-up: the picture's last row comes first.
    for (int32_t y = picture.height - 1; y >= 0 && written < buffer.size(); --y) {
        uint8_t* target = buffer.data() + written;
        const size_t room = buffer.size() - written;
        const uint8_t* source = picture.Row(y);
        if (room >= rowBytes) {
            ConvertRow(source, picture.bytesPerPixel, target, picture.width);
        } else {
            // A cut row gets its whole pixels first, then single bytes. With 3 x 2 pixels and a
            // 20-byte buffer, the bottom row takes 12 bytes and leaves 8: two pixels, then the
            // blue and green of the third.
            const int32_t pixels = static_cast<int32_t>(room / 3);
            ConvertRow(source, picture.bytesPerPixel, target, pixels);
            for (size_t i = static_cast<size_t>(pixels) * 3; i < room; ++i)
                target[i] = source[(i / 3) * static_cast<size_t>(picture.bytesPerPixel) + i % 3];
            written += room;
            break;
        }
        // The buffer may end inside the padding: with 10 bytes left for a 9-byte row, one zero is
        // written instead of three.
        const size_t padding = std::min(static_cast<size_t>(stride) - rowBytes, room - rowBytes);
        std::memset(target + rowBytes, 0, padding);
        written += rowBytes + padding;
    }
    return written;
}

// Leaves the bytes after each row's last pixel alone; ClearRowPadding handles those.
void FillBlack(const Bgr24View& picture) {
    if (picture.Empty()) return;
    for (int32_t y = 0; y < picture.height; ++y)
        std::memset(picture.Row(y), 0, static_cast<size_t>(picture.width) * 3);
}

void ClearRowPadding(const Bgr24View& picture) {
    if (picture.Empty()) return;
    const size_t rowBytes = static_cast<size_t>(picture.width) * 3;
    // Everything between the row's pixels and the step counts as padding, the last stored row's
    // included, so the view must span full buffer rows. On a view of part of a wider picture this
    // would blacken neighbouring pixels.
    const size_t stride = static_cast<size_t>(picture.rowStep < 0 ? -picture.rowStep : picture.rowStep);
    if (stride <= rowBytes) return;
    for (int32_t y = 0; y < picture.height; ++y) std::memset(picture.Row(y) + rowBytes, 0, stride - rowBytes);
}

}  // namespace qv

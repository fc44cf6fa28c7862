// Views of pixel rows as the camera meets them: channel frames of 24 or 32
// bits in either row order, and its own 24-bit blue-green-red pictures. A view
// always addresses its rows from the top; a bottom-up buffer is simply a view
// whose row step is negative, so no code below ever flips rows explicitly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/dib.h"

namespace qv {

// Read-only rows of 3 or 4 bytes per pixel, blue, green, red first.
struct PixelView {
    const uint8_t* top = nullptr;  // first byte of the top row
    ptrdiff_t rowStep = 0;         // bytes from a row to the one below it
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 3;

    const uint8_t* Row(int32_t y) const { return top + static_cast<ptrdiff_t>(y) * rowStep; }
    bool Empty() const { return width <= 0 || height <= 0 || top == nullptr; }
};

// Writable 24-bit rows (blue, green, red).
struct Bgr24View {
    uint8_t* top = nullptr;
    ptrdiff_t rowStep = 0;
    int32_t width = 0;
    int32_t height = 0;

    uint8_t* Row(int32_t y) const { return top + static_cast<ptrdiff_t>(y) * rowStep; }
    bool Empty() const { return width <= 0 || height <= 0 || top == nullptr; }
    operator PixelView() const { return PixelView{top, rowStep, width, height, 3}; }
};

// A view of a buffer holding a 24-bit bottom-up picture with rows padded to
// 4 bytes (the camera's output layout); nothing when the buffer is too short
// or the size is not a picture.
std::optional<Bgr24View> ViewBgr24BottomUp(std::span<uint8_t> buffer, int32_t width, int32_t height);

// Whether a channel frame of this header is laid out exactly like a sample of
// `width` x `height` (24-bit, bottom-up, uncompressed, rows padded to 4
// bytes): its bytes can then be the sample's bytes.
bool IsSampleLayout(const DibHeader& header, int32_t width, int32_t height);

// A view of a channel frame as stored: `pixels` are the bytes really present,
// whatever the header claims. Nothing unless the header describes an
// uncompressed 24- or 32-bit picture whose rows all lie inside `pixels`.
std::optional<PixelView> ViewDibFrame(const DibHeader& header, std::span<const uint8_t> pixels);

// An owned 24-bit bottom-up picture laid out exactly like a DIB's bits, so it
// can be handed on (or copied into a sample) as it is.
class Bgr24Bitmap {
public:
    Bgr24Bitmap() = default;
    Bgr24Bitmap(int32_t width, int32_t height) { Resize(width, height); }

    // Black at the new size; keeps the allocation when it is big enough.
    void Resize(int32_t width, int32_t height);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    int64_t Stride() const { return m_stride; }
    std::span<uint8_t> Bytes() { return m_bytes; }
    std::span<const uint8_t> Bytes() const { return m_bytes; }
    Bgr24View View();
    PixelView View() const;

private:
    std::vector<uint8_t> m_bytes;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int64_t m_stride = 0;
};

// Same-size copy of any supported picture into 24-bit rows; false (nothing
// written) when the sizes differ.
bool ConvertToBgr24(const PixelView& source, const Bgr24View& target);

// The picture's rows into `buffer` as 24-bit bottom-up rows padded to 4 bytes,
// the layout of a sample. Never writes past the buffer: a short buffer gets
// the bottom rows that fit. Returns the bytes written.
size_t CopyToSample(const PixelView& picture, std::span<uint8_t> buffer);

void FillBlack(const Bgr24View& picture);

// Zeroes the bytes between each row's last pixel and the next row (the
// padding to 4 bytes of a sample), which drawing into the view never writes.
void ClearRowPadding(const Bgr24View& picture);

}  // namespace qv

/*
 * Turns one rectangle of the screen into one frame in the channel per call of Grab. The blit goes
 * into a 24-bit bitmap kept between calls, and a frame maker fits its pixels to the channel's
 * capacity. A rectangle without area, a failed bitmap or a failed frame empties the channel, so
 * that an old picture does not stay.
 */
#include "controller/screen_grabber.h"

#include <cstring>
#include <limits>

#include "channel/shared_bitmap_win.h"
#include "platform/win/dc.h"

namespace qv::controller {

namespace {

void ClearFrame(TSharedBitmap& channel) {
    const TSharedData empty{};
    channel.SetBuffer(nullptr, empty);
}

}  // namespace

bool ScreenGrabber::EnsureBitmap(int32_t width, int32_t height) {
    // A rectangle that moves but keeps its size keeps the bitmap; the position matters only to the
    // blit.
    if (m_bitmap && m_width == width && m_height == height) return true;
    m_bitmap.Reset();
    m_bits = nullptr;
    m_width = m_height = 0;
    void* bits = nullptr;
    win::UniqueBitmap bitmap = win::DibSection(width, height, 24, &bits);
    if (!bitmap) return false;
    m_bitmap = std::move(bitmap);
    m_bits = static_cast<const uint8_t*>(bits);
    m_width = width;
    m_height = height;
    return true;
}

void ScreenGrabber::Grab(TSharedBitmap& channel) {
    const int64_t width = m_rectangle.Width(), height = m_rectangle.Height();
    constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
    if (width <= 0 || height <= 0 || width > kLargest || height > kLargest ||
        !EnsureBitmap(static_cast<int32_t>(width), static_cast<int32_t>(height))) {
        ClearFrame(channel);
        return;
    }
    {
        // Device contexts live for this grab only.
        win::WindowDc screen(nullptr);
        win::UniqueMemoryDc memory(screen.Get());
        win::SelectScope selected(memory.Get(), m_bitmap.Get());
        BitBlt(memory.Get(), 0, 0, m_width, m_height, screen.Get(), m_rectangle.left, m_rectangle.top, SRCCOPY);
    }
    GdiFlush();
    // Rows of a 24-bit bitmap are padded to four bytes: 101 pixels take 304 bytes, not 303.
    const size_t grabBytes = static_cast<size_t>(DibStride(m_width, 24)) * static_cast<size_t>(m_height);
    const auto frame = m_frames.Make({m_bits, grabBytes}, m_width, m_height, channel.PixelCapacity());
    if (!frame) {
        ClearFrame(channel);
        return;
    }
    TSharedData header{};
    // Size and header come from the frame made, not from the grab, since the frame may have been
    // shrunk.
    header.BitmapSize = static_cast<int32_t>(frame->pixels.size());
    header.Clear = 0;
    header.BitmapInfo.bmiHeader = frame->header;
    channel.SetBuffer(frame->pixels.data(), header);
}

}  // namespace qv::controller

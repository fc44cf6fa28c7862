// ScreenGrabber: grabs the capture rectangle of the screen at every tick of
// the screen source's timer and writes it into the frame channel, where the
// sink renderer would put a decoded video frame.
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/playback/screen_frame.h"
#include "core/playback/screen_region.h"
#include "platform/win/gdi.h"

namespace qv {
class TSharedBitmap;
}

namespace qv::controller {

class ScreenGrabber {
public:
    const ScreenRect& CaptureRectangle() const { return m_rectangle; }
    void SetCaptureRectangle(const ScreenRect& rectangle) { m_rectangle = rectangle; }

    // One tick: the rectangle as a 24-bit frame, shrunk to fit when the
    // channel cannot hold it whole. An empty rectangle, or one too big for
    // the system to make a bitmap of, writes no frame and empties the
    // channel's frame instead, so the camera shows black.
    void Grab(TSharedBitmap& channel);

private:
    // The one bitmap the grabs go into, made again only when the size changes.
    bool EnsureBitmap(int32_t width, int32_t height);

    ScreenRect m_rectangle;
    win::UniqueBitmap m_bitmap;  // 24-bit, bottom row first
    const uint8_t* m_bits = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    ScreenFrameMaker m_frames;
};

}  // namespace qv::controller

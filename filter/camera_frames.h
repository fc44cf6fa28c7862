// The camera's frame production: one picture of the output size and layout
// made from the channel's newest frame, fitted and greyed as the controller's
// settings ask, with the overlay's pictures and texts over it, straight into
// the sample's memory. Used by one streaming thread at a time; each camera
// pin has its own.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "channel/overlay_picture_layer.h"
#include "channel/shared_bitmap_win.h"
#include "core/image/diagnostic_lines.h"
#include "core/image/frame_timing.h"
#include "core/image/resampler.h"
#include "core/image/yuv_frame.h"
#include "filter/camera_canvas.h"
#include "filter/overlay_texts.h"

namespace qv {

class CameraFrames {
public:
    // The streaming thread starts: the channel is opened (read-only); and
    // ends: everything a run made is freed.
    void Open();
    void Close();

    // Makes the frame into `output` (`width` x `height` in `layout`; it may be
    // shorter than a whole picture, and nothing past it is written). False
    // when there was no picture to make it from: the caller sends black.
    bool Make(SampleLayout layout, int32_t width, int32_t height, std::span<uint8_t> output);

    // Picture steps on the fitted picture: grey, then the overlay's
    // pictures, then the texts, which the platform draws on the canvas.
    void PostProcess(const Bgr24View& image);
    void OverlayDebugInfo(TCameraCanvas& image);
    // Once per delivered frame.
    void CalculateFPS();

private:
    // The diagnostic lines of this frame, and the rows they cover on the canvas.
    std::array<DiagnosticLine, 4> DebugLines(int32_t width, int32_t height) const;
    RowSpan DebugRows(TCameraCanvas& image);
    // The channel's frame with the settings and the overlay stream it is made
    // with, in one hold of the channel. `inSample` is the sample's picture
    // when the frame was read straight into `output` (a 24-bit sample that
    // needs no fitting). Nothing without a picture.
    std::optional<PixelView> ReadPicture(SampleLayout layout, std::span<uint8_t> output, int32_t width,
                                         int32_t height, std::optional<Bgr24View>& inSample);
    // Where a frame is fitted: the sample itself for 24-bit samples, the
    // picture to convert from for the others; nothing when the sample cannot
    // hold a whole picture.
    std::optional<Bgr24View> DirectTarget(SampleLayout layout, std::span<uint8_t> output, int32_t width,
                                          int32_t height);

    std::unique_ptr<TSharedBitmap> m_channel;
    TCameraCanvas m_canvas;
    Resampler m_resampler;
    std::vector<uint8_t> m_pixels;
    Bgr24Bitmap m_converted;  // the channel's frame when it is not read where it lies
    Bgr24Bitmap m_yuvSource;  // the picture a YUV sample is converted from
    std::vector<uint8_t> m_overlay;
    TOverlayTexts m_overlayTexts;
    std::vector<uint8_t> m_pictureBlock;  // copied from the channel only when it changed
    OverlayPictureLayer m_pictures;
    std::vector<int> m_letterEdges;
    TSharedSettings m_settings{};  // as read with this frame
    TSharedData FSharedData{};     // the header of the last read, kept across runs
    FrameRateWindow m_rate;
};

}  // namespace qv

#include "filter/camera_frames.h"

#include <algorithm>
#include <cstring>

#include "channel/overlay_stream.h"
#include "core/image/camera_picture.h"
#include "core/image/dib_frame.h"
#include "platform/win/strings.h"

namespace qv {

namespace {

// Rows of one picture into another of the same size (nothing when they are the same rows).
void CopyRows(const Bgr24View& from, const Bgr24View& to, RowSpan rows) {
    if (from.top == to.top || from.width != to.width || from.height != to.height) return;
    const size_t bytes = static_cast<size_t>(from.width) * 3;
    for (int32_t y = std::max(rows.top, 0); y < std::min(rows.bottom, from.height); ++y)
        std::memcpy(to.Row(y), from.Row(y), bytes);
}

}  // namespace

void CameraFrames::Open() {
    try {
        m_channel = std::make_unique<TSharedBitmap>(win::Wide(kChannelName), kFrameSectionSize, true);
    } catch (...) {
        m_channel.reset();  // without a channel every frame is black
    }
    m_rate = FrameRateWindow{};
}

void CameraFrames::Close() {
    m_channel.reset();
    m_canvas.Clear();
    m_resampler = Resampler();
    m_pixels = std::vector<uint8_t>();
    m_converted = Bgr24Bitmap();
    m_yuvSource = Bgr24Bitmap();
    m_overlay = std::vector<uint8_t>();
    m_overlayTexts.Clear();
    m_pictureBlock = std::vector<uint8_t>();
    m_pictures.Clear();
}

bool CameraFrames::Make(SampleLayout layout, int32_t width, int32_t height, std::span<uint8_t> output) {
    std::optional<Bgr24View> inSample;
    const std::optional<PixelView> picture = ReadPicture(layout, output, width, height, inSample);
    if (!picture) return false;
    m_overlayTexts.SetStream(m_overlay);
    m_pictures.SetBlock(m_pictureBlock);
    if (inSample) {
        // The frame lies in the sample as the fit would have left it.
        ClearRowPadding(*inSample);
        PostProcess(*inSample);
        return true;
    }
    if (m_overlayTexts.Empty() && !m_settings.Debug && layout != SampleLayout::Bgr24 &&
        picture->bytesPerPixel == 3 &&
        FitIsCopy(*picture, width, height, m_settings.ScalingMethod, m_settings.Aspect)) {
        // Nothing to fit: grey and pictures are drawn on the frame where it
        // lies, in this camera's own copy of it, and the picture goes
        // straight into the YUV sample.
        if (m_settings.GrayScale || !m_pictures.Empty())
            PostProcess(Bgr24View{const_cast<uint8_t*>(picture->top), picture->rowStep, picture->width,
                                  picture->height});
        return ConvertToSample(layout, *picture, output);
    }
    // The picture is made where it ends up: in a 24-bit sample, or in the
    // picture a YUV sample is converted from. Only a sample too short for a
    // whole picture is made on the canvas.
    std::optional<Bgr24View> target = DirectTarget(layout, output, width, height);
    const bool onCanvas = !target;
    if (onCanvas && m_canvas.Resize(width, height)) target = m_canvas.View();
    if (!target) return false;
    if (!FitPicture(m_resampler, *picture, *target, m_settings.ScalingMethod, m_settings.Aspect)) return false;
    ClearRowPadding(*target);
    PostProcess(*target);
    return (layout == SampleLayout::Bgr24 && !onCanvas) || ConvertToSample(layout, *target, output);
}

std::optional<PixelView> CameraFrames::ReadPicture(SampleLayout layout, std::span<uint8_t> output, int32_t width,
                                                   int32_t height, std::optional<Bgr24View>& inSample) {
    inSample.reset();
    if (!m_channel) return std::nullopt;
    // A frame laid out as the sample is, which the fit would only copy, is
    // read straight into the sample: one copy of the frame instead of two.
    // Whether it is such a frame is known for sure only under the channel's
    // lock; a peek at the header says whether to try. Either way the channel
    // is held once per frame: a read that finds no frame, or cannot have the
    // channel, makes this frame black rather than waiting a second time.
    const auto sample = layout == SampleLayout::Bgr24 ? ViewBgr24BottomUp(output, width, height) : std::nullopt;
    if (sample && IsSampleLayout(m_channel->GetSharedData().BitmapInfo.bmiHeader, width, height)) {
        const size_t bytes = m_channel->ReadFrameInto(output, FSharedData, m_settings, m_overlay, &m_pictureBlock);
        if (bytes == 0) return std::nullopt;
        // A writer may leave out the last row's padding.
        const auto whole = static_cast<size_t>(DibStride(width, 24) * (height - 1) + int64_t{width} * 3);
        if (bytes >= whole && IsSampleLayout(FSharedData.BitmapInfo.bmiHeader, width, height)) {
            inSample = sample;
            return ViewDibFrame(FSharedData.BitmapInfo.bmiHeader, output.first(bytes));
        }
        // Another frame came meanwhile: it is taken as any other.
        m_pixels.assign(output.begin(), output.begin() + static_cast<ptrdiff_t>(bytes));
        return ReadDibFrame(FSharedData.BitmapInfo.bmiHeader, FSharedData.BitmapInfo.bmiColors[0], m_pixels,
                            m_converted);
    }
    if (!m_channel->ReadFrame(m_pixels, FSharedData, m_settings, m_overlay, &m_pictureBlock)) return std::nullopt;
    return ReadDibFrame(FSharedData.BitmapInfo.bmiHeader, FSharedData.BitmapInfo.bmiColors[0], m_pixels, m_converted);
}

std::optional<Bgr24View> CameraFrames::DirectTarget(SampleLayout layout, std::span<uint8_t> output, int32_t width,
                                                    int32_t height) {
    if (layout == SampleLayout::Bgr24) return ViewBgr24BottomUp(output, width, height);
    if (m_yuvSource.Width() != width || m_yuvSource.Height() != height) m_yuvSource.Resize(width, height);
    const Bgr24View view = m_yuvSource.View();
    if (view.Empty()) return std::nullopt;
    return view;
}

void CameraFrames::PostProcess(const Bgr24View& image) {
    if (m_settings.GrayScale) GrayScaleBitmap(image);
    m_pictures.Draw(image);
    const bool debug = m_settings.Debug;
    if (!debug && m_overlayTexts.Empty()) return;

    // The platform draws text only on the canvas: the rows the texts cover
    // go there and back, the rest of the picture stays where it is.
    if (!m_canvas.Resize(image.width, image.height)) return;
    RowSpan rows = m_overlayTexts.Prepare(m_canvas);
    if (debug) rows = rows.Union(DebugRows(m_canvas));
    CopyRows(image, m_canvas.View(), rows);
    if (debug) OverlayDebugInfo(m_canvas);
    // The texts of the overlay stream read with this frame.
    m_overlayTexts.Draw(m_canvas);
    CopyRows(m_canvas.View(), image, rows);
}

std::array<DiagnosticLine, 4> CameraFrames::DebugLines(int32_t width, int32_t height) const {
    return DiagnosticLines(FSharedData.BitmapInfo.bmiHeader, width, height, m_settings.ScalingMethod, m_rate.FFPS);
}

RowSpan CameraFrames::DebugRows(TCameraCanvas& image) {
    const Bgr24View view = image.View();
    image.SetFont(kDiagnosticFontFace, kDiagnosticFontPoints, kDiagnosticColor);
    RowSpan rows;
    for (const DiagnosticLine& line : DebugLines(view.width, view.height)) {
        const SIZE extent = image.MeasureLetters(line.text, m_letterEdges);
        rows = rows.Union(RowSpan{std::clamp(line.y, 0, view.height),
                                  std::clamp(line.y + static_cast<int32_t>(extent.cy), 0, view.height)});
    }
    return rows;
}

void CameraFrames::OverlayDebugInfo(TCameraCanvas& image) {
    const Bgr24View view = image.View();
    image.SetFont(kDiagnosticFontFace, kDiagnosticFontPoints, kDiagnosticColor);
    for (const DiagnosticLine& line : DebugLines(view.width, view.height)) image.DrawText(line.x, line.y, line.text);
}

void CameraFrames::CalculateFPS() { qv::CalculateFPS(m_rate, GetTickCount()); }

}  // namespace qv

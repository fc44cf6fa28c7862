// The frame a grabbed screen rectangle becomes in the channel: 24-bit rows
// padded to 4 bytes, bottom row first, shrunk when the channel cannot hold
// it whole.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/dib.h"
#include "core/image/pixel_view.h"
#include "core/image/resampler.h"

namespace qv {

// The size a grab of width x height is written at: its own when its 24-bit
// rows fit `capacity` bytes, otherwise the largest size of the same aspect
// ratio that does. Nothing for an empty rectangle.
struct ScreenFrameSize {
    int32_t width = 0;
    int32_t height = 0;
    int64_t stride = 0;  // bytes per row, padded to 4
    int64_t bytes = 0;   // stride x height
    bool operator==(const ScreenFrameSize&) const = default;
};
std::optional<ScreenFrameSize> FitScreenFrame(int64_t width, int64_t height, int64_t capacity);

// Turns grabbed pictures into channel frames, shrinking the ones that are
// too big; keeps the shrunk picture and the resampler's plan between grabs.
class ScreenFrameMaker {
public:
    struct Frame {
        std::span<const uint8_t> pixels;  // 24-bit rows, bottom row first
        DibHeader header;
    };
    // `grab` holds width x height 24-bit rows padded to 4, bottom row first.
    // Nothing when the grab is empty or shorter than its size says.
    std::optional<Frame> Make(std::span<const uint8_t> grab, int32_t width, int32_t height, int64_t capacity);

private:
    Bgr24Bitmap m_scaled;
    Resampler m_resampler;
};

}  // namespace qv

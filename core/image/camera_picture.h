// The picture steps of one camera frame that involve no platform drawing:
// fitting the channel's picture to the output size and the grey conversion.
// Text (diagnostic lines, overlay items) is drawn by the platform layer on
// the same 24-bit rows afterwards.
#pragma once

#include <cstdint>

#include "core/image/fit_geometry.h"
#include "core/image/pixel_view.h"
#include "core/image/resampler.h"

namespace qv {

// The fit for ScalingMethod 0 and for black frames: nearest-pixel stretch
// into StretchBitmapRect; everything outside it black. Each fit is false
// (and the output all black) when the resampler refused the picture as too
// costly to plan.
bool StretchBitmap(Resampler& resampler, const PixelView& picture, const Bgr24View& output, int32_t aspect);

// The fit for every other ScalingMethod (and the bookmark thumbnails, with
// mode 0): the mode's filter into ResizeBitmapRect; everything outside it
// black.
bool ResizeBitmap(Resampler& resampler, const PixelView& picture, const Bgr24View& output, int32_t interpolationMode,
                  int32_t aspect);

// What a frame does with the settings record's ScalingMethod: 0 stretches,
// any other value resizes with that interpolation mode.
bool FitPicture(Resampler& resampler, const PixelView& picture, const Bgr24View& output, int32_t scalingMethod,
                int32_t aspect);

// Whether FitPicture would only copy `picture` into a `width` x `height`
// output: the same size, covering all of it (every filter then takes each
// pixel as it is). A step that reads the fitted picture may then read the
// picture itself.
bool FitIsCopy(const PixelView& picture, int32_t width, int32_t height, int32_t scalingMethod, int32_t aspect);

// The grey of one pixel; the weights add up to 256, so it never exceeds 255.
constexpr uint8_t GreyOf(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<uint8_t>((77 * red + 150 * green + 29 * blue) >> 8);
}

// Every pixel's red, green and blue become its grey, in place.
void GrayScaleBitmap(const Bgr24View& picture);

}  // namespace qv

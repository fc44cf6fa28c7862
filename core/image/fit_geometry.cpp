/*
 * Computes where a source picture lands in an output for each aspect setting. Classify compares
 * the two height-to-width ratios and names the case; the rectangle functions then keep one output
 * side, scale the other by the source's ratio and centre it. Cropping gives a negative left or top
 * and a size beyond the output, so callers must clip. The two functions agree except when bars go
 * above and below, where they treat an odd spare row differently.
 */
#include "core/image/fit_geometry.h"

#include <algorithm>
#include <limits>

#include "core/rounding.h"

namespace qv {

namespace {

// The settings record's Aspect values.
constexpr int32_t kKeepAspect = 1;
// Aspect values other than these two fill the output and ignore the source's proportions.
constexpr int32_t kCropAspect = 2;

enum class Fit { kWhole, kCropWide, kCropTall, kKeepTall, kKeepWide };

// r = H / W against s = sh / sw, in floating point as the fit defines it.
// kCropWide: the source is relatively wider, its width overflows;
// kKeepTall: the source is relatively wider, bars above and below, etc.
Fit Classify(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height, int32_t aspect) {
    // Sizes of zero or less leave here before the divisions, so Ratio is only reached with
    // positive source sides.
    if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) return Fit::kWhole;
    const double r = static_cast<double>(height) / static_cast<double>(width);
    const double s = static_cast<double>(sourceHeight) / static_cast<double>(sourceWidth);
    if (aspect == kCropAspect) {
        if (s < r) return Fit::kCropWide;
        if (s > r) return Fit::kCropTall;
    } else if (aspect == kKeepAspect) {
        if (s < r) return Fit::kKeepTall;
        if (s > r) return Fit::kKeepWide;
    }
    // Equal ratios end here too, since the source then fills the output exactly.
    return Fit::kWhole;
}

double Ratio(int32_t sourceWidth, int32_t sourceHeight) {
    return static_cast<double>(sourceHeight) / static_cast<double>(sourceWidth);
}

// A huge claimed source can ask for a size beyond 32 bits; the halving below
// keeps everything in range once the size is capped.
int64_t RoundedSize(double value) {
    // The cap of 1073741823 also leaves room for the offsets, so the narrowing in Make loses
    // nothing.
    return std::clamp<int64_t>(RoundHalfEven(value), 0, std::numeric_limits<int32_t>::max() / 2);
}

FitRect Make(int64_t left, int64_t top, int64_t width, int64_t height) {
    return FitRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(width),
                   static_cast<int32_t>(height)};
}

}  // namespace

FitRect StretchBitmapRect(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height,
                          int32_t aspect) {
    const int64_t w = width, h = height;
    switch (Classify(sourceWidth, sourceHeight, width, height, aspect)) {
        case Fit::kCropWide: {
            // A 1920 x 1080 source in 640 x 480 has s = 0.5625 below r = 0.75. The width becomes
            // 480 / 0.5625, about 853, d is 213 / 2 = 106, and the rectangle runs from -106 with
            // 106 columns cut on the left and 107 on the right.
            const int64_t wide = RoundedSize(h / Ratio(sourceWidth, sourceHeight));
            const int64_t d = (wide - w) / 2;
            return Make(-d, 0, wide, h);
        }
        case Fit::kCropTall: {
            // A 640 x 480 source in 1920 x 1080 becomes 1440 high, so d = 180 rows are cut at both
            // top and bottom.
            const int64_t tall = RoundedSize(Ratio(sourceWidth, sourceHeight) * w);
            const int64_t d = (tall - h) / 2;
            return Make(0, -d, w, tall);
        }
        case Fit::kKeepTall: {
            const int64_t tall = RoundedSize(Ratio(sourceWidth, sourceHeight) * w);
            const int64_t d = (h - tall) / 2;
            // The height is taken from the bars, not from tall, so both bars are equal. For 1920 x
            // 1080 in 640 x 481, tall is 360 and d is 121 / 2 = 60, giving a height of 361.
            return Make(0, d, w, h - 2 * d);
        }
        case Fit::kKeepWide: {
            const int64_t wide = RoundedSize(h / Ratio(sourceWidth, sourceHeight));
            const int64_t d = (w - wide) / 2;
            // Here the width stays as rounded, so an odd spare column joins the right bar.
            return Make(d, 0, wide, h);
        }
        case Fit::kWhole:
            break;
    }
    return Make(0, 0, std::max<int64_t>(w, 0), std::max<int64_t>(h, 0));
}

FitRect ResizeBitmapRect(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height,
                         int32_t aspect) {
    const int64_t w = width, h = height;
    switch (Classify(sourceWidth, sourceHeight, width, height, aspect)) {
        case Fit::kCropWide: {
            const int64_t wide = RoundedSize(h / Ratio(sourceWidth, sourceHeight));
            return Make(-((wide - w) / 2), 0, wide, h);
        }
        case Fit::kCropTall: {
            const int64_t tall = RoundedSize(Ratio(sourceWidth, sourceHeight) * w);
            return Make(0, -((tall - h) / 2), w, tall);
        }
        case Fit::kKeepTall: {
            const int64_t tall = RoundedSize(Ratio(sourceWidth, sourceHeight) * w);
            // The rounded height is kept, unlike in StretchBitmapRect: the 640 x 481 case gives
            // top 60 and height 360, leaving 61 black rows below.
            return Make(0, (h - tall) / 2, w, tall);
        }
        case Fit::kKeepWide: {
            const int64_t wide = RoundedSize(h / Ratio(sourceWidth, sourceHeight));
            return Make((w - wide) / 2, 0, wide, h);
        }
        case Fit::kWhole:
            break;
    }
    // Negative output sizes become 0, giving an empty rectangle that Fit does not draw.
    return Make(0, 0, std::max<int64_t>(w, 0), std::max<int64_t>(h, 0));
}

}  // namespace qv

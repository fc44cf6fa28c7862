/*
 * Fits a picture into a 24-bit output and turns 24-bit rows grey. The scaling method selects a
 * rectangle function and a filter; Fit then blackens what the rectangle leaves uncovered and has
 * the resampler draw the rest. FitIsCopy repeats the same choice of rectangle without drawing, so
 * it must stay in step with FitPicture.
 */
#include "core/image/camera_picture.h"

#include "core/image/pixel_kernels.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

// Black wherever the drawn rectangle leaves the output uncovered; the
// rectangle itself is written by the resampler, so it is not cleared first.
void ClearOutside(const Bgr24View& output, const FitRect& rect, bool pictureDrawn) {
    if (output.Empty()) return;
    if (!pictureDrawn) {
        FillBlack(output);
        return;
    }
    // The sums are 64-bit because a cropping rectangle can reach far beyond the output on both
    // sides.
    const int64_t right = int64_t{rect.left} + rect.width;
    const int64_t bottom = int64_t{rect.top} + rect.height;
    const int32_t left = static_cast<int32_t>(std::clamp<int64_t>(rect.left, 0, output.width));
    const int32_t top = static_cast<int32_t>(std::clamp<int64_t>(rect.top, 0, output.height));
    // Using left as the lower bound keeps end from falling before it, so no memset length below
    // goes negative. With an output 100 wide, a rectangle at -20 of width 140 gives left 0 and end
    // 100, and nothing is cleared.
    const int32_t end = static_cast<int32_t>(std::clamp<int64_t>(right, left, output.width));
    const int32_t last = static_cast<int32_t>(std::clamp<int64_t>(bottom, top, output.height));
    for (int32_t y = 0; y < output.height; ++y) {
        uint8_t* row = output.Row(y);
        if (y < top || y >= last || left == end) {
            std::memset(row, 0, static_cast<size_t>(output.width) * 3);
            continue;
        }
        std::memset(row, 0, static_cast<size_t>(left) * 3);
        std::memset(row + static_cast<ptrdiff_t>(end) * 3, 0, static_cast<size_t>(output.width - end) * 3);
    }
}

bool Fit(Resampler& resampler, const PixelView& picture, const Bgr24View& output, const FitRect& rect,
         ResampleFilter filter) {
    // Having nothing to draw is not a failure: the output becomes black and the result is true.
    const bool drawn = !picture.Empty() && rect.width > 0 && rect.height > 0;
    ClearOutside(output, rect, drawn);
    if (drawn && !resampler.Draw(picture, output, rect, filter)) {
        // At this point only the bars have been cleared, so the whole output is filled to keep
        // undefined or partial pixels from showing.
        FillBlack(output);
        return false;
    }
    return true;
}

}  // namespace

bool StretchBitmap(Resampler& resampler, const PixelView& picture, const Bgr24View& output, int32_t aspect) {
    const FitRect rect = StretchBitmapRect(picture.width, picture.height, output.width, output.height, aspect);
    return Fit(resampler, picture, output, rect, ResampleFilter::kNearest);
}

bool ResizeBitmap(Resampler& resampler, const PixelView& picture, const Bgr24View& output, int32_t interpolationMode,
                  int32_t aspect) {
    const FitRect rect = ResizeBitmapRect(picture.width, picture.height, output.width, output.height, aspect);
    return Fit(resampler, picture, output, rect, FilterForInterpolationMode(interpolationMode));
}

bool FitPicture(Resampler& resampler, const PixelView& picture, const Bgr24View& output, int32_t scalingMethod,
                int32_t aspect) {
    // Method 0 is taken out here, so from this function the filter lookup in ResizeBitmap only
    // sees other values.
    if (scalingMethod == 0) return StretchBitmap(resampler, picture, output, aspect);
    return ResizeBitmap(resampler, picture, output, scalingMethod, aspect);
}

bool FitIsCopy(const PixelView& picture, int32_t width, int32_t height, int32_t scalingMethod, int32_t aspect) {
    if (picture.Empty() || picture.width != width || picture.height != height) return false;
    const FitRect rect = scalingMethod == 0 ? StretchBitmapRect(width, height, width, height, aspect)
                                            : ResizeBitmapRect(width, height, width, height, aspect);
    // Equal sizes have equal aspect ratios, so neither cropping nor bars apply and the rectangle
    // comes out as the full output.
    return rect == FitRect{0, 0, width, height};
}

void GrayScaleBitmap(const Bgr24View& picture) {
    if (picture.Empty()) return;
    const auto grey = ActivePixelKernels().grey;
    const size_t pixels = static_cast<size_t>(picture.width);
    // Rows that follow each other in memory (every padding-free picture) go
    // through in one run.
    if (picture.rowStep == static_cast<ptrdiff_t>(pixels * 3) || picture.rowStep == -static_cast<ptrdiff_t>(pixels * 3)) {
        // With a negative step the last row has the lowest address, so the run starts there. Order
        // does not matter because each pixel is converted on its own. A width of 4 with a step of
        // 12 takes this path; a width of 5 with a step of 16 goes row by row, leaving the padding
        // alone.
        uint8_t* start = picture.rowStep > 0 ? picture.Row(0) : picture.Row(picture.height - 1);
        grey(start, pixels * static_cast<size_t>(picture.height));
        return;
    }
    for (int32_t y = 0; y < picture.height; ++y) grey(picture.Row(y), pixels);
}

}  // namespace qv

/*
 * Works out in plain numbers how the caption button and the frame around it are painted, without
 * drawing anything or keeping state between calls. The plan functions each take a TitleFrame and
 * return sizes, offsets and rectangles, or nothing when the current look does not need them.
 * GlassFramePlan answers only with composition and ButtonUpdateExclusion only without it.
 * ButtonPlan tests the styles first, so composition without styles still gets the classic plan.
 */
#include "core/ui/title_button.h"

#include <cstdint>

#include "core/rounding.h"

namespace qv::ui {

FrameBands BandsFor(bool sizeable, const FrameMetrics& m) {
    if (sizeable) return {m.cyCaption + m.cyFrame, m.cxFrame, m.cyFrame};
    return {m.cyCaption + m.cyDlgFrame, m.cxDlgFrame, m.cyDlgFrame};
}

bool OverTitleButton(int x, int y, int pictureWidth, int pictureHeight) {
    // With the left edge at 10, a picture 16 wide is hit from x 11 to 25. Downwards the range is 1
    // to pictureHeight + 3.
    return x > kTitleButtonLeft && x < kTitleButtonLeft + pictureWidth && y > 0 && y < pictureHeight + 4;
}

TitlePicture CurrentPicture(bool clicked, bool over, bool active) {
    // Pressed wins over hovering, and hovering over the window's active state.
    if (clicked) return TitlePicture::kPressed;
    if (over) return TitlePicture::kOver;
    return active ? TitlePicture::kPicture : TitlePicture::kInactive;
}

std::vector<Rgb> GradientBitmap(bool horizontal, Rgb c1, Rgb c2, int width, int height) {
    // Keeps the division by the step count below from meeting zero, and the size casts from
    // meeting a negative.
    if (width <= 0 || height <= 0) return {};
    std::vector<Rgb> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    const int steps = horizontal ? width : height;
    const auto increment = [steps](uint8_t from, uint8_t to) {
        return from == to ? 0.0 : (static_cast<double>(to) - static_cast<double>(from)) / steps;
    };
    const double dr = increment(c1.r, c2.r), dg = increment(c1.g, c2.g), db = increment(c1.b, c2.b);
    double r = c1.r, g = c1.g, b = c1.b;
    // The running channels stay fractional and are rounded only for the stored pixel, so rounding
    // errors do not add up. From 0 to 100 in 4 steps gives 0, 25, 50 and 75.
    for (int step = 0; step < steps; ++step) {
        const Rgb colour{static_cast<uint8_t>(RoundHalfEven(r)), static_cast<uint8_t>(RoundHalfEven(g)),
                         static_cast<uint8_t>(RoundHalfEven(b))};
        if (horizontal) {
            for (int y = 0; y < height; ++y) pixels[static_cast<size_t>(y) * width + step] = colour;
        } else {
            for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(step) * width + x] = colour;
        }
        r += dr;
        g += dg;
        b += db;
    }
    return pixels;
}

std::optional<GlassFrame> GlassFramePlan(const TitleFrame& f) {
    if (!f.composition) return std::nullopt;
    const FrameBands bands = BandsFor(f.sizeable, f.metrics);
    const int w = f.formWidth, h = f.formHeight;
    GlassFrame glass;
    // The side bands run the full height and so overlap the bottom band in both corners.
    glass.blackBands = {TitleRect{0, 0, bands.side, h}, TitleRect{w - bands.side, 0, w, h},
                        TitleRect{0, h - bands.bottom, w, h}};
    glass.caption.width = w;
    glass.caption.height = bands.caption;
    glass.caption.pictureX = kTitleButtonLeft;
    glass.caption.copyWidth = w;
    glass.caption.copyHeight = bands.caption;
    return glass;
}

std::optional<TitleBitmap> ButtonPlan(const TitleFrame& f) {
    const FrameMetrics& m = f.metrics;
    TitleBitmap plan;
    plan.width = f.pictureWidth + kTitleButtonLeft;
    plan.pictureX = kTitleButtonLeft;
    if (!f.styles) {
        // The classic caption: a gradient as wide as the caption between the
        // frame and its buttons, the picture two rows up, one row cut below.
        const int captionWidth = f.formWidth - 2 * m.cxFrame - m.cxSize * (1 + f.borderIcons);
        // With cyCaption 23 the gradient is 22 rows high and the bitmap 21, so the last gradient
        // row falls outside it. The gradient's width follows the caption, not the bitmap, so the
        // shades under the button are those of the whole caption.
        const int captionHeight = m.cyCaption - 1;
        plan.height = captionHeight - 1;
        plan.background = TitleBitmap::Background::kGradient;
        plan.backgroundRect = {0, 0, captionWidth, captionHeight};
        plan.pictureY = -2;
        plan.destX = m.cxFrame;
        plan.destY = m.cyFrame;
    } else if (!f.composition) {
        plan.height = m.cyCaption + (f.sizeable ? m.cyFrame : m.cyDlgFrame);
        plan.background = TitleBitmap::Background::kThemedCaption;
        plan.backgroundRect = {0, 0, f.formWidth, m.cyCaption + m.cxFrame};
    } else {
        return std::nullopt;
    }
    plan.copyWidth = plan.width;
    plan.copyHeight = plan.height;
    return plan;
}

std::optional<TitleRect> ButtonUpdateExclusion(const TitleFrame& f) {
    if (f.composition) return std::nullopt;
    const FrameMetrics& m = f.metrics;
    const int right = kTitleButtonLeft + f.pictureWidth;
    // As tall as the themed bitmap in ButtonPlan and, like it, placed at the window's outer
    // corner.
    if (f.styles) return TitleRect{f.x, f.y, f.x + right, f.y + m.cyCaption + (f.sizeable ? m.cyFrame : m.cyDlgFrame)};
    // Starts inside the sizing frame, at the same offset as the classic plan's destX and destY.
    return TitleRect{f.x + m.cxFrame, f.y + m.cyFrame, f.x + m.cxFrame + right, f.y + m.cyCaption + m.cyFrame - 1};
}

}  // namespace qv::ui

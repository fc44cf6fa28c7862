// The caption-bar button's arithmetic, apart from the window it lives in:
// where the pointer is over it, which picture it shows, the caption gradient
// of the classic look, and what one painting of the frame draws where, for
// each of the three looks (composited glass, visual styles, classic).
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "core/ui/am_bar_model.h"

namespace qv::ui {

// The non-client hit-test code of the button; no predefined code has it.
inline constexpr int HT_AMBUTTON = 30;
// The button's left edge in the caption band, from the window's outer left.
inline constexpr int kTitleButtonLeft = 10;

// The system's frame metrics the painting depends on.
struct FrameMetrics {
    int cxFrame = 0, cyFrame = 0;        // sizing frame
    int cxDlgFrame = 0, cyDlgFrame = 0;  // fixed frame
    int cyCaption = 0;
    int cxSize = 0;  // width of a caption button
};

// Thickness of the caption band (with the frame above it), the side bands
// and the bottom band.
struct FrameBands {
    int caption = 0, side = 0, bottom = 0;
    friend bool operator==(const FrameBands&, const FrameBands&) = default;
};
FrameBands BandsFor(bool sizeable, const FrameMetrics& metrics);

// x, y: the pointer relative to the window's outer top-left. Strict on
// every side.
bool OverTitleButton(int x, int y, int pictureWidth, int pictureHeight);

enum class TitlePicture { kPicture, kPressed, kOver, kInactive };
TitlePicture CurrentPicture(bool clicked, bool over, bool active);

// width x height pixels, rows top-down. Along the gradient axis (columns when
// horizontal, rows otherwise) step i of n gets c1 + i * (c2 - c1) / n per
// channel, so the last step stays one increment short of c2.
std::vector<Rgb> GradientBitmap(bool horizontal, Rgb c1, Rgb c2, int width, int height);

// What the frame of one window looks like now.
struct TitleFrame {
    bool composition = false;  // desktop composition on
    bool styles = false;       // visual styles on
    bool active = false;
    bool sizeable = false;
    int formWidth = 0, formHeight = 0;  // outer size
    int borderIcons = 0;                // system menu, minimise and help icons the form has
    int x = 0, y = 0;                   // outer top-left on the screen
    int pictureWidth = 0, pictureHeight = 0;
    FrameMetrics metrics;
};

struct TitleRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const TitleRect&, const TitleRect&) = default;
};

// A black work bitmap, a background on it, the picture at pictureX,
// pictureY, and its top-left copyWidth x copyHeight drawn into the
// whole-window device context at destX, destY.
struct TitleBitmap {
    enum class Background { kBlack, kThemedCaption, kGradient };
    int width = 0, height = 0;
    Background background = Background::kBlack;
    // kThemedCaption: the caption part is drawn over this rectangle;
    // kGradient: the gradient fills it from 0,0.
    TitleRect backgroundRect;
    int pictureX = 0, pictureY = 0;
    int copyWidth = 0, copyHeight = 0;
    int destX = 0, destY = 0;
    friend bool operator==(const TitleBitmap&, const TitleBitmap&) = default;
};

// The composited glass frame, before the system's own painting: black side
// and bottom bands (what the glass shows as transparent) and the caption
// band with the button. Empty without composition.
struct GlassFrame {
    std::array<TitleRect, 3> blackBands;
    TitleBitmap caption;
};
std::optional<GlassFrame> GlassFramePlan(const TitleFrame& frame);

// The button drawn after the system's painting (and, without composition,
// once before it as well); none with composition and visual styles on.
std::optional<TitleBitmap> ButtonPlan(const TitleFrame& frame);

// Without composition: the button's rectangle in screen coordinates, taken
// out of the update region so the system's painting leaves it alone.
std::optional<TitleRect> ButtonUpdateExclusion(const TitleFrame& frame);

}  // namespace qv::ui

/*
 * Converts between RGB and integer HSV, and keeps a colour together with the position of the marks
 * that stand for it. A colour set as RGB goes through RgbToHsv to find its position. A pick edits
 * a copy of the stored position and goes through SetPosition and HsvToRgb to find its colour. Both
 * values are stored because a grey has no hue of its own and black no saturation either, so the
 * position cannot be recovered from the colour alone.
 */
#include "core/ui/colour_picker_model.h"

#include <algorithm>

namespace qv::ui {

namespace {

// The last pixel index of an extent, but at least 1, since Scale divides by it or by a fixed top.
int Span(int extent) { return std::max(1, extent - 1); }

// 0 .. span across 0 .. top, rounded to the nearest.
int Scale(int at, int span, int top) { return (std::clamp(at, 0, span) * top + span / 2) / span; }

}  // namespace

Rgb HsvToRgb(Hsv hsv) {
    // The remainder of a negative hue is negative, so 360 is added before the second one: -30
    // becomes 330.
    const int h = ((hsv.h % 360) + 360) % 360;
    const int s = std::clamp(hsv.s, 0, 255);
    const int v = std::clamp(hsv.v, 0, 255);
    const int sector = h / 60;
    const int within = h % 60;  // 0 .. 59 degrees into the sector
    const auto u8 = [](int value) { return static_cast<uint8_t>(value); };
    // p is the lowest channel, q falls and t rises across the sector. Hue 90 at full s and v is
    // sector 1, within 30, so q = 255 * 7650 / 15300 = 127 and the result is {127, 255, 0}.
    const int p = v * (255 - s) / 255;
    const int q = v * (255 * 60 - s * within) / (255 * 60);
    const int t = v * (255 * 60 - s * (60 - within)) / (255 * 60);
    switch (sector) {
    case 0: return {u8(v), u8(t), u8(p)};
    case 1: return {u8(q), u8(v), u8(p)};
    case 2: return {u8(p), u8(v), u8(t)};
    case 3: return {u8(p), u8(q), u8(v)};
    case 4: return {u8(t), u8(p), u8(v)};
    default: return {u8(v), u8(p), u8(q)};
    }
}

Hsv RgbToHsv(Rgb rgb) {
    const int r = rgb.r, g = rgb.g, b = rgb.b;
    const int high = std::max({r, g, b});
    const int low = std::min({r, g, b});
    const int range = high - low;
    Hsv hsv;
    hsv.v = high;
    // A range of 0 would divide by zero in the hue below.
    if (high == 0 || range == 0) return hsv;
    hsv.s = (range * 255 + high / 2) / high;
    int h = 0;
    // Negative when blue exceeds green: {255, 0, 128} gives -7680 / 255 = -30, which the wrap
    // below turns into 330.
    if (high == r) h = 60 * (g - b) / range;
    else if (high == g) h = 120 + 60 * (b - r) / range;
    else h = 240 + 60 * (r - g) / range;
    hsv.h = (h + 360) % 360;
    return hsv;
}

ColourPickerModel::ColourPickerModel(Rgb colour) : m_colour(colour), m_position(RgbToHsv(colour)) {}

bool ColourPickerModel::SetColour(Rgb colour) {
    Hsv position = RgbToHsv(colour);
    // The hue is settled before the saturation, which the next line may make non-zero again. Black
    // arrives with both at 0 and so keeps both.
    if (position.s == 0) position.h = m_position.h;
    if (position.v == 0) position.s = m_position.s;
    m_position = position;
    const bool changed = !(colour == m_colour);
    m_colour = colour;
    return changed;
}

bool ColourPickerModel::SetPosition(Hsv position) {
    // Stored even when the colour comes out the same: at v 0 every field position is black, yet
    // the mark still moves.
    m_position = position;
    const Rgb colour = HsvToRgb(position);
    const bool changed = !(colour == m_colour);
    m_colour = colour;
    return changed;
}

bool ColourPickerModel::PickInField(int x, int y, int width, int height) {
    Hsv position = m_position;
    position.h = Scale(x, Span(width), 359);
    position.s = 255 - Scale(y, Span(height), 255);
    return SetPosition(position);
}

bool ColourPickerModel::PickOnSlider(int x, int width) {
    Hsv position = m_position;
    position.v = Scale(x, Span(width), 255);
    return SetPosition(position);
}

Rgb ColourPickerModel::FieldColourAt(int x, int y, int width, int height) {
    return HsvToRgb({Scale(x, Span(width), 359), 255 - Scale(y, Span(height), 255), 255});
}

Rgb ColourPickerModel::SliderColourAt(int x, int width) const {
    return HsvToRgb({m_position.h, m_position.s, Scale(x, Span(width), 255)});
}

int ColourPickerModel::FieldX(int width) const { return Scale(m_position.h, 359, Span(width)); }
int ColourPickerModel::FieldY(int height) const { return Scale(255 - m_position.s, 255, Span(height)); }
int ColourPickerModel::SliderX(int width) const { return Scale(m_position.v, 255, Span(width)); }

}  // namespace qv::ui

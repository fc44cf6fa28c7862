// The text dialog's colour picker: a field of hue (across) and saturation
// (down, full at the top) shown at full brightness, and a slider for the
// brightness. The picker holds an RGB colour exactly as it was set; the
// field and slider positions follow from it.
#pragma once

#include "core/ui/am_bar_model.h"

namespace qv::ui {

struct Hsv {
    int h = 0;  // 0 .. 359 degrees
    int s = 0;  // 0 .. 255
    int v = 0;  // 0 .. 255
    friend bool operator==(const Hsv&, const Hsv&) = default;
};

Rgb HsvToRgb(Hsv hsv);
// Hue and saturation of a grey, and saturation of black, are 0.
Hsv RgbToHsv(Rgb rgb);

class ColourPickerModel {
public:
    explicit ColourPickerModel(Rgb colour = {255, 255, 255});

    Rgb Colour() const { return m_colour; }
    Hsv Position() const { return m_position; }

    // Each returns true when the colour is now another one than before;
    // a grey keeps the hue it had, black the saturation too, so the marks
    // do not jump when the colour passes through them.
    bool SetColour(Rgb colour);
    // A press or move at x, y in a field of width x height, or at x on a
    // slider of `width`; points outside are taken to the nearest edge.
    bool PickInField(int x, int y, int width, int height);
    bool PickOnSlider(int x, int width);

    // What the field shows at x, y, and the slider at x, for the current hue
    // and saturation.
    static Rgb FieldColourAt(int x, int y, int width, int height);
    Rgb SliderColourAt(int x, int width) const;
    // Where the marks stand.
    int FieldX(int width) const;
    int FieldY(int height) const;
    int SliderX(int width) const;

private:
    bool SetPosition(Hsv position);
    Rgb m_colour;
    Hsv m_position;
};

}  // namespace qv::ui

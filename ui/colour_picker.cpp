/*
 * Two controls edit one colour, held by the model inside the field. A press or drag on either goes
 * through the model to ColourField::Changed, which repaints both and raises the event. The slider
 * links itself to the field when constructed and keeps a reference to it, so the field must exist
 * first and outlive the slider's use.
 */
#include "ui/colour_picker.h"

#include <algorithm>
#include <vector>

#include "platform/win/dc.h"

namespace qv::ui {

namespace {

COLORREF ToColorRef(Rgb rgb) { return RGB(rgb.r, rgb.g, rgb.b); }
Rgb ToRgb(COLORREF colour) {
    return {static_cast<uint8_t>(GetRValue(colour)), static_cast<uint8_t>(GetGValue(colour)),
            static_cast<uint8_t>(GetBValue(colour))};
}

// Pixels of `width` x `height` drawn at 0, 0 of `dc`.
void DrawPixels(HDC dc, int width, int height, const std::vector<uint32_t>& pixels) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run from the top down, the order in which the callers fill
    // the array.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
}

// The bitmap wants red in the higher byte, the reverse of a COLORREF: red 255, green 128, blue 0
// give 0x00FF8000 here but 0x000080FF there.
uint32_t Pixel(Rgb rgb) { return (uint32_t{rgb.r} << 16) | (uint32_t{rgb.g} << 8) | rgb.b; }

// A ring that shows on light and dark colours alike.
void DrawMark(HDC dc, int x, int y) {
    win::SelectScope brush(dc, GetStockObject(NULL_BRUSH));
    win::UniquePen white(CreatePen(PS_SOLID, 1, RGB(255, 255, 255)));
    win::UniquePen black(CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
    {
        win::SelectScope pen(dc, black.Get());
        // Ellipse leaves out the right and bottom edges, so x - 5 to x + 6 covers 11 pixels
        // centred on x. The white ring inside covers 9.
        Ellipse(dc, x - 5, y - 5, x + 6, y + 6);
    }
    win::SelectScope pen(dc, white.Get());
    Ellipse(dc, x - 4, y - 4, x + 5, y + 5);
}

}  // namespace

ColourField::ColourField(Form& owner, std::wstring name, RECT bounds)
    : GraphicControl(owner, std::move(name), lang::ComponentKind::kOtherControl, bounds) {}

COLORREF ColourField::Colour() const { return ToColorRef(m_model.Colour()); }

void ColourField::SetColour(COLORREF colour) { Changed(m_model.SetColour(ToRgb(colour & 0x00FFFFFF))); }

void ColourField::Changed(bool colourChanged) {
    // Both controls repaint even when the colour is the same; only the event depends on the
    // model's answer.
    Invalidate();
    if (m_slider) m_slider->Invalidate();
    if (colourChanged && OnColorChange) OnColorChange();
}

void ColourField::Paint(HDC dc) {
    const int width = Width(), height = Height();
    if (width < 1 || height < 1) return;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] = Pixel(ColourPickerModel::FieldColourAt(x, y, width, height));
    DrawPixels(dc, width, height, pixels);
    DrawMark(dc, m_model.FieldX(width), m_model.FieldY(height));
}

void ColourField::Pick(int x, int y) { Changed(m_model.PickInField(x, y, Width(), Height())); }
void ColourField::MouseDown(int button, int x, int y) {
    GraphicControl::MouseDown(button, x, y);
    if (button == VK_LBUTTON) Pick(x, y);
}
void ColourField::MouseMove(int x, int y) {
    GraphicControl::MouseMove(x, y);
    // A move does not say which buttons are down, so the key state is asked; it is negative while
    // the button is held.
    if (GetKeyState(VK_LBUTTON) < 0) Pick(x, y);
}

ColourSlider::ColourSlider(Form& owner, std::wstring name, RECT bounds, ColourField& field)
    : GraphicControl(owner, std::move(name), lang::ComponentKind::kOtherControl, bounds), m_field(field) {
    field.Link(this);
}

void ColourSlider::Paint(HDC dc) {
    const int width = Width(), height = Height();
    if (width < 1 || height < 1) return;
    // The strip above, the thumb's place below it.
    const int strip = std::max(1, height - 8);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * strip);
    for (int x = 0; x < width; ++x) {
        const uint32_t pixel = Pixel(m_field.Model().SliderColourAt(x, width));
        // The colour depends on x alone, so it is worked out once for each column.
        for (int y = 0; y < strip; ++y) pixels[static_cast<size_t>(y) * width + x] = pixel;
    }
    DrawPixels(dc, width, strip, pixels);
    RECT below{0, strip, width, height};
    FillRect(dc, &below, GetSysColorBrush(COLOR_BTNFACE));
    const int at = m_field.Model().SliderX(width);
    // The thumb points up at the strip: at 50, with a strip of 12 and a height of 20, its corners
    // are 50, 12 and 45, 19 and 55, 19.
    const POINT thumb[] = {{at, strip}, {at - 5, height - 1}, {at + 5, height - 1}};
    win::SelectScope brush(dc, GetStockObject(BLACK_BRUSH));
    Polygon(dc, thumb, 3);
}

// Going through the field's Changed repaints both controls and raises the field's event, as a pick
// in the field does.
void ColourSlider::Pick(int x) { m_field.Changed(m_field.Model().PickOnSlider(x, Width())); }
void ColourSlider::MouseDown(int button, int x, int y) {
    GraphicControl::MouseDown(button, x, y);
    if (button == VK_LBUTTON) Pick(x);
}
void ColourSlider::MouseMove(int x, int y) {
    GraphicControl::MouseMove(x, y);
    if (GetKeyState(VK_LBUTTON) < 0) Pick(x);
}

}  // namespace qv::ui

// The colour picker of the text dialog: a field of hue and saturation and a
// brightness slider linked to it, both painted by their form. The field
// holds the colour; it reports every change to another colour, whether the
// user or the program made it.
#pragma once

#include <windows.h>

#include "core/ui/colour_picker_model.h"
#include "platform/win/gdi.h"
#include "ui/form.h"

namespace qv::ui {

class ColourSlider;

class ColourField : public GraphicControl {
public:
    ColourField(Form& owner, std::wstring name, RECT bounds);

    COLORREF Colour() const;
    void SetColour(COLORREF colour);
    NotifyEvent OnColorChange;

    void Paint(HDC dc) override;
    void MouseDown(int button, int x, int y) override;
    void MouseMove(int x, int y) override;

    ColourPickerModel& Model() { return m_model; }
    void Link(ColourSlider* slider) { m_slider = slider; }
    // A change made on the field or on its slider.
    void Changed(bool colourChanged);

private:
    void Pick(int x, int y);
    ColourPickerModel m_model;
    ColourSlider* m_slider = nullptr;
};

class ColourSlider : public GraphicControl {
public:
    ColourSlider(Form& owner, std::wstring name, RECT bounds, ColourField& field);

    void Paint(HDC dc) override;
    void MouseDown(int button, int x, int y) override;
    void MouseMove(int x, int y) override;

private:
    void Pick(int x);
    ColourField& m_field;
};

}  // namespace qv::ui

/*
 * Shows one of three pictures, chosen from hover and press flags that the mouse handlers set. Each
 * handler changes its flag and asks for a repaint before calling the base class, so whatever the
 * base call triggers sees the new state.
 */
#include "ui/am_image_button.h"

namespace qv::ui {

TAmImageButton::TAmImageButton(Form& owner, std::wstring name, POINT place)
    : GraphicControl(owner, std::move(name), lang::ComponentKind::kOtherControl, {place.x, place.y, place.x, place.y}) {}

void TAmImageButton::SetPictureNormal(Picture picture) {
    m_pictureNormal = std::move(picture);
    const RECT bounds = Bounds();
    SetBounds({bounds.left, bounds.top, bounds.left + m_pictureNormal.Width(), bounds.top + m_pictureNormal.Height()});
}

const Picture& TAmImageButton::CurrentPicture() const {
    // A press wins over hovering. With PictureMousePressed off, a pressed button under the pointer
    // still shows the hover picture if PictureMouseOver is on.
    if (m_pressed && PictureMousePressed) return m_picturePressed;
    if (m_over && PictureMouseOver) return m_pictureOver;
    return m_pictureNormal;
}

void TAmImageButton::Paint(HDC dc) {
    if (OnPaint) OnPaint();
    CurrentPicture().Draw(dc, 0, 0);
}

void TAmImageButton::MouseEnter() {
    m_over = true;
    Invalidate();
    GraphicControl::MouseEnter();
}

void TAmImageButton::MouseLeave() {
    m_over = false;
    Invalidate();
    GraphicControl::MouseLeave();
}

void TAmImageButton::MouseDown(int button, int x, int y) {
    m_pressed = true;
    Invalidate();
    GraphicControl::MouseDown(button, x, y);
}

void TAmImageButton::MouseUp(int button, int x, int y) {
    m_pressed = false;
    Invalidate();
    GraphicControl::MouseUp(button, x, y);
}

}  // namespace qv::ui

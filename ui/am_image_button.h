// TAmImageButton: a picture button drawn with per-pixel alpha, with its own
// pictures for normal, hovered and pressed.
#pragma once

#include "ui/form.h"
#include "ui/picture.h"

namespace qv::ui {

class TAmImageButton : public GraphicControl {
public:
    TAmImageButton(Form& owner, std::wstring name, POINT place);

    // Also sizes the control to the picture.
    void SetPictureNormal(Picture picture);
    void SetPictureOver(Picture picture) { m_pictureOver = std::move(picture); }
    void SetPicturePressed(Picture picture) { m_picturePressed = std::move(picture); }
    bool PictureMouseOver = false;
    bool PictureMousePressed = false;
    // Kept with the form; it does not change the drawing.
    bool DrawOnTitleBar = false;

    bool Over() const { return m_over; }
    bool Pressed() const { return m_pressed; }
    // The picture Paint draws now.
    const Picture& CurrentPicture() const;

    NotifyEvent OnPaint;

    void Paint(HDC dc) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void MouseDown(int button, int x, int y) override;
    void MouseUp(int button, int x, int y) override;

private:
    Picture m_pictureNormal;
    Picture m_pictureOver;
    Picture m_picturePressed;
    bool m_over = false;
    bool m_pressed = false;
};

}  // namespace qv::ui

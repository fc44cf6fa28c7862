// TAmTitle: a picture button in its form's caption bar. It handles the
// form's frame messages from before the window exists, answers the non-client hit
// test for the button, paints the button into the frame (composited glass,
// visual styles, or the classic caption) and reports clicks.
#pragma once

#include "core/ui/title_button.h"
#include "ui/form.h"
#include "ui/picture.h"

namespace qv::ui {

class TAmTitle : public Component {
public:
    // Make it before the form's window exists (FormStyle::beforeWindow), so
    // that it sees WM_CREATE.
    TAmTitle(Form& owner, std::wstring name);
    ~TAmTitle() override;

    void SetPicture(Picture picture) { m_picture = std::move(picture); }
    void SetPicturePressed(Picture picture) { m_picturePressed = std::move(picture); }
    void SetPictureOver(Picture picture) { m_pictureOver = std::move(picture); }
    void SetPictureInactive(Picture picture) { m_pictureInactive = std::move(picture); }
    const Picture& PictureOf(TitlePicture which) const;

    NotifyEvent OnButtonClick;

    bool Active() const { return m_active; }
    bool Over() const { return m_over; }
    bool Clicked() const { return m_clicked; }
    TitlePicture CurrentPicture() const { return ui::CurrentPicture(m_clicked, m_over, m_active); }

protected:
    // Every frame message the button takes part in; `inherited` is the
    // form's handling.
    virtual LRESULT TitleWndProc(UINT message, WPARAM wParam, LPARAM lParam, const InheritedMessage& inherited);

    // The platform's state of the frame. Tests stand in looks the system
    // they run on cannot show.
    virtual bool CompositionEnabled() const;
    virtual bool StylesEnabled() const;
    // Drawing into the whole-window device context.
    virtual void FillBlack(HDC windowDc, const TitleRect& rect);
    virtual void DrawTitleBitmap(HDC windowDc, const TitleBitmap& plan, TitlePicture picture);

    HWND Window() const { return Owner().Handle(); }

private:
    TitleFrame Frame() const;
    void PrepareFrame();
    void HitTestButton(LPARAM point, LRESULT& result);
    // Returns the update region to pass on; `made` owns it when it is new.
    WPARAM PaintGlassFrame(WPARAM updateRegion, win::UniqueRegion& made);
    void PaintButton();
    void RefreshFrame();
    void TrackNonClientLeave();

    std::vector<int> m_handlers;
    Picture m_picture, m_picturePressed, m_pictureOver, m_pictureInactive;
    bool m_active = false;
    int m_x = 0, m_y = 0;
    bool m_clicked = false;
    bool m_over = false;
};

}  // namespace qv::ui

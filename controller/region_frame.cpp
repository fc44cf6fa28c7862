#include "controller/region_frame.h"

#include "ui/picture.h"

namespace qv::controller {

namespace {

ui::FormStyle FrameStyle(HWND owner) {
    ui::FormStyle style;
    style.className = L"TForm9";
    style.style = WS_POPUP;
    // Owned, so no taskbar button; layered, for the transparent colour.
    style.exStyle = WS_EX_TOPMOST | WS_EX_LAYERED | WS_EX_NOACTIVATE;
    style.centred = false;
    style.clientWidth = 2 * TForm9::kCornerSize;
    style.clientHeight = 2 * TForm9::kCornerSize;
    style.owner = owner;
    return style;
}

// One corner slot with its bracket picture.
class CornerMarker : public ui::GraphicControl {
public:
    CornerMarker(ui::Form& owner, std::wstring name, const wchar_t* picture)
        : GraphicControl(owner, std::move(name), lang::ComponentKind::kOtherControl,
                         RECT{0, 0, TForm9::kCornerSize, TForm9::kCornerSize}),
          m_picture(ui::Picture::FromResource(picture)) {}
    void Paint(HDC dc) override { m_picture.Draw(dc, 0, 0); }

private:
    ui::Picture m_picture;
};

struct Corner {
    const wchar_t* name;
    const wchar_t* picture;
    bool right;
    bool bottom;
};
constexpr Corner kCorners[] = {
    {L"Image1", L"REGION_CORNER_TL", false, false},
    {L"Image2", L"REGION_CORNER_TR", true, false},
    {L"Image3", L"REGION_CORNER_BR", true, true},
    {L"Image4", L"REGION_CORNER_BL", false, true},
};

}  // namespace

TForm9::TForm9(HWND owner) : ui::Form(FrameStyle(owner)) {
    FollowFaceColour();
    // A colour or theme change makes another face, which the form paints
    // beneath its controls from then on: the key follows, or the frame
    // would turn into an opaque panel over the region.
    HandleMessage(WM_SYSCOLORCHANGE, [this](WPARAM, LPARAM, const ui::InheritedMessage&) {
        FollowFaceColour();
        InvalidateRect(Handle(), nullptr, FALSE);
        return LRESULT{0};
    });
    for (const Corner& corner : kCorners) Make<CornerMarker>(corner.name, corner.picture);
}

void TForm9::FollowFaceColour() {
    // The face the form paints beneath its controls is its transparent colour.
    SetLayeredWindowAttributes(Handle(), GetSysColor(COLOR_BTNFACE), 255, LWA_COLORKEY);
}

void TForm9::ShowAround(const ScreenRect& region) {
    const WindowPlace place = PlaceAround(region, kMargin);
    const int width = place.width, height = place.height;
    SetWindowPos(Handle(), HWND_TOPMOST, place.left, place.top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // The corner slots are placed on show, for the size just taken.
    for (const Corner& corner : kCorners) {
        const int left = corner.right ? width - kCornerSize : 0;
        const int top = corner.bottom ? height - kCornerSize : 0;
        if (auto* marker = Find<CornerMarker>(corner.name))
            marker->SetBounds(RECT{left, top, left + kCornerSize, top + kCornerSize});
    }
    InvalidateRect(Handle(), nullptr, FALSE);
}

}  // namespace qv::controller

/*
 * Builds a fixed-size dialog from a picture panel, three labels and an OK button, where the button
 * and the keyboard handler both end in the same modal result.
 */
#include "controller/about_box.h"

#include "controller/build_settings.h"
#include "ui/controls.h"

namespace qv::controller {

namespace {

ui::FormStyle AboutStyle(HWND owner) {
    ui::FormStyle style;
    style.className = L"TAboutBox";
    style.caption = L"About";
    style.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    style.exStyle = WS_EX_DLGMODALFRAME;
    style.clientWidth = 297;
    style.clientHeight = 357;
    style.owner = owner;
    return style;
}

// The sunken panel with the program's picture.
class ProgramPanel : public ui::GraphicControl {
public:
    ProgramPanel(ui::Form& owner, std::wstring name, RECT bounds)
        : GraphicControl(owner, std::move(name), lang::ComponentKind::kOtherControl, bounds),
          m_icon(static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, 48, 48, 0))) {}
    // The icon was loaded without LR_SHARED, so this panel owns it and must destroy it.
    ~ProgramPanel() override {
        if (m_icon) DestroyIcon(m_icon);
    }
    void Paint(HDC dc) override {
        RECT all{0, 0, Width(), Height()};
        DrawEdge(dc, &all, BDR_SUNKENOUTER, BF_RECT);
        // Centres the icon: a 281 by 280 panel puts it at 116, 116. If loading failed, only the
        // sunken edge is drawn.
        if (m_icon) DrawIconEx(dc, (Width() - 48) / 2, (Height() - 48) / 2, m_icon, 48, 48, 0, nullptr, DI_NORMAL);
    }

private:
    HICON m_icon;
};

}  // namespace

TAboutBox::TAboutBox(HWND owner) : ui::Form(AboutStyle(owner)) {
    Make<ProgramPanel>(L"ProgramIcon", RECT{8, 8, 289, 288});
    Make<ui::Label>(L"ProductName", POINT{16, 16}, L"Quorvelline");
    Make<ui::Label>(L"WebAddress", POINT{16, 248}, kMakerUrl);
    Make<ui::Label>(L"Comments", POINT{16, 266}, L"Icons: drawn for Quorvelline");
    // 111 + 75 + 111 = 297, the client width, so a change to either width needs a new left edge.
    auto& ok = Make<ui::PushButton>(L"OKButton", RECT{111, 316, 111 + 75, 316 + 25}, L"OK", true);
    ok.OnClick = [this] { SetModalResult(IDOK); };
    OnShortCut = [this](WPARAM key, bool& handled) {
        // Escape also reports IDOK, so the result can't show a cancel; other keys leave `handled`
        // untouched.
        if (key == VK_RETURN || key == VK_ESCAPE) {
            SetModalResult(IDOK);
            handled = true;
        }
    };
}

}  // namespace qv::controller

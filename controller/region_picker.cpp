#include "controller/region_picker.h"

#include "platform/win/dc.h"
#include "platform/win/gdi.h"

namespace qv::controller {

namespace {

constexpr BYTE kVeilAlpha = 50;

ui::FormStyle PickerStyle(HWND owner) {
    ui::FormStyle style;
    style.className = L"TForm6";
    style.style = WS_POPUP;
    style.exStyle = WS_EX_LAYERED;
    style.centred = false;
    style.clientWidth = GetSystemMetrics(SM_CXSCREEN);
    style.clientHeight = GetSystemMetrics(SM_CYSCREEN);
    style.owner = owner;
    return style;
}

// The rectangle from `from` to `to` in the band's pen: 3 pixels wide, dash
// dot dot, pure blue, mixed by not-xor so that drawing it twice removes it,
// never filled.
void DrawBand(HDC dc, POINT from, POINT to) {
    const LOGBRUSH ink{BS_SOLID, RGB(0, 0, 255), 0};
    // A geometric pen: a cosmetic one wider than a pixel is drawn solid.
    win::UniquePen pen(ExtCreatePen(PS_GEOMETRIC | PS_DASHDOTDOT | PS_ENDCAP_FLAT | PS_JOIN_MITER, 3, &ink, 0, nullptr));
    win::SavedDcState saved(dc);
    SelectObject(dc, pen.Get());
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    SetROP2(dc, R2_NOTXORPEN);
    Rectangle(dc, from.x, from.y, to.x, to.y);
}

// The veil's whole client area: the drag's start, its last point, and the
// band between them.
class RubberBand : public ui::GraphicControl {
public:
    RubberBand(ui::Form& owner, std::wstring name, RECT bounds)
        : GraphicControl(owner, std::move(name), lang::ComponentKind::kOtherControl, bounds) {}

    std::function<void(const ScreenRect&)> OnDragged;

    void Paint(HDC dc) override {
        // The form has just painted the face beneath: the band, when one is
        // shown, goes on again so that the next move still erases it.
        if (m_dragging) DrawBand(dc, m_start, m_current);
    }
    void MouseDown(int, int x, int y) override {
        m_dragging = true;
        m_start = m_current = POINT{x, y};
    }
    void MouseMove(int x, int y) override {
        if (!m_dragging) return;
        win::WindowDc dc(Owner().Handle());
        DrawBand(dc.Get(), m_start, m_current);
        m_current = POINT{x, y};
        DrawBand(dc.Get(), m_start, m_current);
    }
    void MouseUp(int, int, int) override {
        // The release point itself is not used: the last move counts.
        m_dragging = false;
        Invalidate();
        POINT start = m_start, last = m_current;
        ClientToScreen(Owner().Handle(), &start);
        ClientToScreen(Owner().Handle(), &last);
        if (OnDragged) OnDragged(DraggedRegion(start.x, start.y, last.x, last.y));
    }

private:
    bool m_dragging = false;
    POINT m_start{};
    POINT m_current{};
};

}  // namespace

TForm6::TForm6(HWND owner) : ui::Form(PickerStyle(owner)) {
    SetLayeredWindowAttributes(Handle(), 0, kVeilAlpha, LWA_ALPHA);
    auto& band = Make<RubberBand>(L"RubberBand", RECT{0, 0, ClientWidth(), ClientHeight()});
    band.OnDragged = [this](const ScreenRect& region) {
        if (OnRegion) OnRegion(region);
        SetModalResult(IDOK);
    };
}

void TForm6::PickRegion() {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    SetWindowPos(Handle(), nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (auto* band = Find<RubberBand>(L"RubberBand")) band->SetBounds(RECT{0, 0, width, height});
    ShowModal();
}

}  // namespace qv::controller

/*
 * Puts a picture button into a form's caption by taking part in the form's non-client messages.
 * The registered handlers all lead to TitleWndProc, which does the button's work before, after or
 * around the form's own handling. Hit testing, button and activation messages keep the hover,
 * click and active flags, from which the current picture is chosen. A change of state refreshes
 * the frame, which brings a paint message back here. For painting, Frame gathers the window's
 * state, the plan functions turn it into positions and DrawTitleBitmap draws them.
 */
#include "ui/am_title.h"

#include <dwmapi.h>
#include <uxtheme.h>
#include <vssym32.h>
#include <windowsx.h>

#include <algorithm>
#include <vector>

#include "platform/win/dc.h"

namespace qv::ui {

namespace {

// The look of the frame is the system's; Windows Vista and 7 (major version
// 6) need telling that the program paints into the glass caption. Later
// versions report 6.2 to a program whose manifest names no later system, as
// ours does not, so they take the same road.
bool NeedsFramePreparation() {
    OSVERSIONINFOW version{};
    // The call fails unless the structure's size is filled in first.
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExW(&version)) return false;
    return version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion == 6;
}

// Holds a theme handle for one scope. Copying is ruled out because two owners would close the same
// handle twice.
class ThemeData {
public:
    // The handle is null when no theme data matches the classes, so users test Get before drawing.
    ThemeData(HWND window, const wchar_t* classes) : m_theme(OpenThemeData(window, classes)) {}
    ~ThemeData() {
        if (m_theme) CloseThemeData(m_theme);
    }
    ThemeData(const ThemeData&) = delete;
    ThemeData& operator=(const ThemeData&) = delete;
    HTHEME Get() const { return m_theme; }

private:
    HTHEME m_theme;
};

Rgb SysRgb(int index) {
    const COLORREF c = GetSysColor(index);
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

}  // namespace

TAmTitle::TAmTitle(Form& owner, std::wstring name)
    : Component(owner, std::move(name), lang::ComponentKind::kNonVisual) {
    // Each handler captures this, so the ids are kept for the destructor to remove them before the
    // object is gone.
    for (UINT message : {WM_CREATE, WM_WINDOWPOSCHANGING, WM_NCHITTEST, WM_NCPAINT, WM_NCACTIVATE, WM_NCLBUTTONDOWN,
                         WM_NCLBUTTONUP, WM_NCMOUSELEAVE})
        m_handlers.push_back(owner.HandleMessage(message, [this, message](WPARAM wParam, LPARAM lParam,
                                                                          const InheritedMessage& inherited) {
            return TitleWndProc(message, wParam, lParam, inherited);
        }));
}

TAmTitle::~TAmTitle() {
    for (int id : m_handlers) Owner().RemoveMessageHandler(id);
}

const Picture& TAmTitle::PictureOf(TitlePicture which) const {
    switch (which) {
    case TitlePicture::kPressed:
        return m_picturePressed;
    case TitlePicture::kOver:
        return m_pictureOver;
    case TitlePicture::kInactive:
        return m_pictureInactive;
    case TitlePicture::kPicture:
        break;
    }
    // Reached for kPicture and for a value outside the enumeration alike.
    return m_picture;
}

LRESULT TAmTitle::TitleWndProc(UINT message, WPARAM wParam, LPARAM lParam, const InheritedMessage& inherited) {
    switch (message) {
    case WM_CREATE: {
        // The form's answer is passed back untouched, because -1 from WM_CREATE makes the window's
        // creation fail.
        const LRESULT result = inherited(wParam, lParam);
        if (NeedsFramePreparation()) PrepareFrame();
        return result;
    }
    case WM_WINDOWPOSCHANGING: {
        // A change that does not move the window (the frame refresh among
        // them) carries no position.
        const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!(position->flags & SWP_NOMOVE)) {
            // The message arrives before the move, so these hold the place the window is about to
            // take, while GetWindowRect may still give the old one. Frame passes them on as x and
            // y.
            m_x = position->x;
            m_y = position->y;
        }
        break;
    }
    case WM_NCHITTEST: {
        LRESULT result = inherited(wParam, lParam);
        // The form's answer stands unless the point is on the button. HT_AMBUTTON then comes back
        // as wParam of the button messages below, which is how they recognise the button.
        HitTestButton(lParam, result);
        return result;
    }
    case WM_NCPAINT: {
        // Has to live until the inherited call returns, since the update region passed to it may
        // be the one owned here.
        win::UniqueRegion made;
        const WPARAM update = PaintGlassFrame(wParam, made);
        const LRESULT result = inherited(update, lParam);
        // Painted again after the inherited call, which may have drawn the caption over the
        // button.
        PaintButton();
        return result;
    }
    case WM_NCACTIVATE: {
        // Set before the refresh, so that the painting it causes already picks the picture for the
        // new state.
        m_active = wParam != 0;
        RefreshFrame();
        const LRESULT result = inherited(wParam, lParam);
        PaintButton();
        return result;
    }
    case WM_NCLBUTTONDOWN:
        if (wParam == HT_AMBUTTON) {
            m_clicked = true;
            // Without this request no leave message would come, and a press dragged out of the
            // frame would keep the button down.
            TrackNonClientLeave();
            RefreshFrame();
        }
        break;
    case WM_NCLBUTTONUP:
        if (wParam == HT_AMBUTTON) {
            // The click handler runs while m_clicked is still set, so the button counts as pressed
            // until the handler returns.
            if (OnButtonClick) OnButtonClick();
            m_clicked = false;
            RefreshFrame();
        } else if (m_clicked) {
            // Released elsewhere in the frame: the press is over.
            m_clicked = false;
            RefreshFrame();
        }
        break;
    case WM_NCMOUSELEAVE:
        m_clicked = false;
        m_over = false;
        RefreshFrame();
        break;
    }
    return inherited(wParam, lParam);
}

bool TAmTitle::CompositionEnabled() const {
    BOOL enabled = FALSE;
    return SUCCEEDED(DwmIsCompositionEnabled(&enabled)) && enabled;
}

bool TAmTitle::StylesEnabled() const {
    // Wine themes controls but draws every window frame in the classic look;
    // the button's caption has to match the frame around it.
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return !wine && IsThemeActive() && IsAppThemed();
}

TitleFrame TAmTitle::Frame() const {
    TitleFrame frame;
    frame.composition = CompositionEnabled();
    frame.styles = StylesEnabled();
    frame.active = m_active;
    const LONG_PTR style = GetWindowLongPtrW(Window(), GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrW(Window(), GWL_EXSTYLE);
    frame.sizeable = (style & WS_THICKFRAME) != 0;
    // Counts the caption icons by style bits: a system menu and a minimise box without context
    // help give 2.
    frame.borderIcons = ((style & WS_SYSMENU) ? 1 : 0) + ((style & WS_MINIMIZEBOX) ? 1 : 0) +
                        ((exStyle & WS_EX_CONTEXTHELP) ? 1 : 0);
    RECT outer{};
    GetWindowRect(Window(), &outer);
    frame.formWidth = outer.right - outer.left;
    frame.formHeight = outer.bottom - outer.top;
    frame.x = m_x;
    frame.y = m_y;
    frame.pictureWidth = m_picture.Width();
    frame.pictureHeight = m_picture.Height();
    frame.metrics = {GetSystemMetrics(SM_CXFRAME),    GetSystemMetrics(SM_CYFRAME), GetSystemMetrics(SM_CXDLGFRAME),
                     GetSystemMetrics(SM_CYDLGFRAME), GetSystemMetrics(SM_CYCAPTION), GetSystemMetrics(SM_CXSIZE)};
    return frame;
}

void TAmTitle::PrepareFrame() {
    // No caption text, no caption icon, no system menu from the system; the
    // program's own non-client painting shown under composition.
    WTA_OPTIONS options{WTNCA_NODRAWCAPTION | WTNCA_NODRAWICON | WTNCA_NOSYSMENU,
                        WTNCA_NODRAWCAPTION | WTNCA_NODRAWICON | WTNCA_NOSYSMENU};
    // The options hold the flags and then the mask of flags to change, so naming the same three in
    // both switches all three on.
    SetWindowThemeAttribute(Window(), WTA_NONCLIENT, &options, sizeof(options));
    const BOOL allow = TRUE;
    DwmSetWindowAttribute(Window(), DWMWA_ALLOW_NCPAINT, &allow, sizeof(allow));
}

void TAmTitle::HitTestButton(LPARAM point, LRESULT& result) {
    // Client coordinates start below the caption, so the frame and caption sizes are added first
    // to make the result count from the window's corner. With a frame of 8, a caption of 23 and
    // the window at 100, 100, the point 110, 110 becomes 118, 141; the client origin is at 108,
    // 131, which leaves 10, 10. The macros keep the sign, as points on a monitor left of the
    // primary one are negative.
    POINT p{GET_X_LPARAM(point) + GetSystemMetrics(SM_CXFRAME),
            GET_Y_LPARAM(point) + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME)};
    ScreenToClient(Window(), &p);
    const bool over = OverTitleButton(p.x, p.y, m_picture.Width(), m_picture.Height());
    if (over) result = HT_AMBUTTON;
    // Hit tests come with every mouse move. Stopping here unless the hover state changed spares a
    // frame refresh each time.
    if (over == m_over) return;
    m_over = over;
    // The system tells the frame's leaving only to those who ask.
    if (over) TrackNonClientLeave();
    RefreshFrame();
}

// Under glass the bands and the button are drawn here and the region goes on unchanged. Otherwise
// the button is painted and its rectangle is cut from the region, so that the inherited painting
// leaves it alone.
WPARAM TAmTitle::PaintGlassFrame(WPARAM updateRegion, win::UniqueRegion& made) {
    const TitleFrame frame = Frame();
    if (const std::optional<GlassFrame> glass = GlassFramePlan(frame)) {
        win::WindowDc dc(Window(), win::WindowDc::Area::kWholeWindow);
        for (const TitleRect& band : glass->blackBands) FillBlack(dc.Get(), band);
        DrawTitleBitmap(dc.Get(), glass->caption, CurrentPicture());
        return updateRegion;
    }
    PaintButton();
    const std::optional<TitleRect> button = ButtonUpdateExclusion(frame);
    if (!button) return updateRegion;
    // The region comes in screen coordinates; 1 stands for the whole window.
    RECT outer{};
    GetWindowRect(Window(), &outer);
    made.Reset(CreateRectRgnIndirect(&outer));
    // A real region is copied over the window's rectangle instead of being cut itself, so the
    // caller's region stays as it was.
    if (updateRegion != 1) CombineRgn(made.Get(), reinterpret_cast<HRGN>(updateRegion), nullptr, RGN_COPY);
    win::UniqueRegion cut(CreateRectRgn(button->left, button->top, button->right, button->bottom));
    CombineRgn(made.Get(), made.Get(), cut.Get(), RGN_DIFF);
    return reinterpret_cast<WPARAM>(made.Get());
}

void TAmTitle::PaintButton() {
    const std::optional<TitleBitmap> plan = ButtonPlan(Frame());
    if (!plan) return;
    win::WindowDc dc(Window(), win::WindowDc::Area::kWholeWindow);
    DrawTitleBitmap(dc.Get(), *plan, CurrentPicture());
}

void TAmTitle::FillBlack(HDC windowDc, const TitleRect& rect) {
    const RECT area{rect.left, rect.top, rect.right, rect.bottom};
    FillRect(windowDc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void TAmTitle::DrawTitleBitmap(HDC windowDc, const TitleBitmap& plan, TitlePicture picture) {
    if (!windowDc || plan.width < 1 || plan.height < 1) return;
    void* bits = nullptr;
    // A new section is zeroed: the black work bitmap.
    win::UniqueBitmap work = win::DibSection(plan.width, -plan.height, 32, &bits);
    if (!work) return;
    win::UniqueMemoryDc memory(windowDc);
    // Declared after the bitmap and the memory context, so it is destroyed before them; GDI does
    // not delete a bitmap that is still selected.
    win::SelectScope selected(memory.Get(), work.Get());
    const TitleRect& area = plan.backgroundRect;
    if (plan.background == TitleBitmap::Background::kThemedCaption) {
        ThemeData theme(Window(), L"WINDOW");
        const RECT rect{area.left, area.top, area.right, area.bottom};
        if (theme.Get())
            DrawThemeBackground(theme.Get(), memory.Get(), WP_CAPTION, m_active ? CS_ACTIVE : CS_INACTIVE, &rect,
                                nullptr);
    } else if (plan.background == TitleBitmap::Background::kGradient) {
        const int width = area.right - area.left, height = area.bottom - area.top;
        const std::vector<Rgb> gradient =
            m_active ? GradientBitmap(true, SysRgb(COLOR_ACTIVECAPTION), SysRgb(COLOR_GRADIENTACTIVECAPTION), width,
                                      height)
                     : GradientBitmap(true, SysRgb(COLOR_INACTIVECAPTION), SysRgb(COLOR_GRADIENTINACTIVECAPTION),
                                      width, height);
        // GDI may hold back drawing calls in a batch. They must be finished before the bitmap's
        // memory is written directly.
        GdiFlush();
        auto* pixels = static_cast<uint8_t*>(bits);
        // The gradient may be larger than the work bitmap; the smaller size bounds both loops so
        // that no write runs past it.
        for (int y = 0; y < std::min(height, plan.height); ++y)
            for (int x = 0; x < std::min(width, plan.width); ++x) {
                const Rgb& c = gradient[static_cast<size_t>(y) * width + x];
                // The negative height makes row 0 the top one, and a pixel takes four bytes, blue
                // first. With a plan width of 100, x 3 and y 2 give (2 * 100 + 3) * 4 = byte 812.
                // The gradient is indexed by its own width, which may differ.
                uint8_t* p = pixels + (static_cast<size_t>(y) * plan.width + x) * 4;
                p[0] = c.b;
                p[1] = c.g;
                p[2] = c.r;
            }
    }
    PictureOf(picture).Draw(memory.Get(), plan.pictureX, plan.pictureY);
    // The finished picture reaches the window in one copy, so the background never shows without
    // the button.
    BitBlt(windowDc, plan.destX, plan.destY, plan.copyWidth, plan.copyHeight, memory.Get(), 0, 0, SRCCOPY);
}

// SWP_NOMOVE also keeps the WM_WINDOWPOSCHANGING handler from storing the zeros passed here as the
// window's position.
void TAmTitle::RefreshFrame() {
    // Recalculates and repaints the frame; never activates the window, which
    // may be losing activation right now.
    if (Window())
        SetWindowPos(Window(), nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// A request is used up by one leave message, so it is made again on each entry and press.
void TAmTitle::TrackNonClientLeave() {
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE | TME_NONCLIENT, Window(), 0};
    TrackMouseEvent(&track);
}

}  // namespace qv::ui

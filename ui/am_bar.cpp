/*
 * Draws the position bar and keeps it moving with a timer on the owner form's window. Ticks and
 * mouse presses go to the model together with the current width, and the control repaints when the
 * model answers true. Painting asks the model for a plan of rectangles and draws it from back to
 * front: background, gradients, frame, markers. The timer id is taken from the owner in the
 * constructor and given back in the destructor.
 */
#include "ui/am_bar.h"

#include "platform/win/gdi.h"

namespace qv::ui {

namespace {

COLORREF Colour(Rgb rgb) { return RGB(rgb.r, rgb.g, rgb.b); }

void Fill(HDC dc, const BarRect& rect, Rgb colour) {
    if (rect.Empty()) return;
    const RECT area{rect.left, rect.top, rect.right, rect.bottom};
    win::UniqueBrush brush(CreateSolidBrush(Colour(colour)));
    FillRect(dc, &area, brush.Get());
}

void Gradient(HDC dc, const BarGradient& gradient) {
    if (gradient.rect.Empty()) return;
    // Colour channels are 16 bits wide here, so each 8-bit value moves into the high byte: 255
    // becomes 0xFF00.
    TRIVERTEX vertices[2] = {
        {gradient.rect.left, gradient.rect.top, static_cast<COLOR16>(gradient.top.r << 8),
         static_cast<COLOR16>(gradient.top.g << 8), static_cast<COLOR16>(gradient.top.b << 8), 0},
        {gradient.rect.right, gradient.rect.bottom, static_cast<COLOR16>(gradient.bottom.r << 8),
         static_cast<COLOR16>(gradient.bottom.g << 8), static_cast<COLOR16>(gradient.bottom.b << 8), 0},
    };
    GRADIENT_RECT rect{0, 1};
    GradientFill(dc, vertices, 2, &rect, 1, GRADIENT_FILL_RECT_V);
}

}  // namespace

TAmBar::TAmBar(Form& owner, std::wstring name, RECT bounds)
    : GraphicControl(owner, std::move(name), lang::ComponentKind::kOtherControl, bounds) {
    m_timerId = owner.NewTimerId([this] { TimerTick(); });
    StartTimer();
}

TAmBar::~TAmBar() { Owner().ReleaseTimerId(m_timerId); }

// Setting a timer under an id that already runs on this window replaces it, so a new interval
// takes effect at once and no second timer starts.
void TAmBar::StartTimer() { SetTimer(Owner().Handle(), m_timerId, m_interval, nullptr); }

void TAmBar::SetInterval(UINT interval) {
    m_interval = interval;
    StartTimer();
}

void TAmBar::TimerTick() {
    // The handler runs before the model's tick, so what it changes on the bar already counts in
    // this tick.
    if (OnTimer) OnTimer(*this);
    if (m_model.Tick(Width())) Invalidate();
}

void TAmBar::MouseDown(int button, int x, int y) {
    GraphicControl::MouseDown(button, x, y);
    if (m_model.MousePress(Width(), x)) Invalidate();
}

void TAmBar::SetPosition(int64_t position) {
    // The seek restarts the interval, so a tick right after it cannot pull
    // the edge back to where the graph has not yet arrived.
    KillTimer(Owner().Handle(), m_timerId);
    m_model.SetPosition(Width(), position);
    Invalidate();
    StartTimer();
}

void TAmBar::SetHighlight(int index) {
    m_model.SetHighlight(index);
    Invalidate();
}

void TAmBar::SetFav(int index, int64_t position) {
    if (m_model.SetFav(Width(), index, position)) Invalidate();
}

void TAmBar::Paint(HDC dc) {
    const BarPaintPlan plan = m_model.Plan(Width(), Height());
    Fill(dc, plan.background, kBarGrey);
    Gradient(dc, plan.upper);
    Gradient(dc, plan.lower);
    if (!plan.background.Empty()) {
        const RECT frame{plan.background.left, plan.background.top, plan.background.right, plan.background.bottom};
        win::UniqueBrush grey(CreateSolidBrush(Colour(kBarGrey)));
        // The one-pixel border lies inside the background's edges, so it has to come after the
        // gradients to stay visible.
        FrameRect(dc, &frame, grey.Get());
    }
    for (const BarPaintPlan::Marker& marker : plan.markers) Fill(dc, marker.rect, marker.colour);
}

}  // namespace qv::ui

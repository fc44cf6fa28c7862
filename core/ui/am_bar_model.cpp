/*
 * Converts playback times to pixels on a bar and back, and lays out the rectangles of one paint.
 * Tick stores the graph's duration in m_max, which MousePress and SetPosition then use as their
 * scale, while SetFav asks the graph directly. Edge and markers are kept as pixels for the width
 * passed at the time, so a new width needs them set again.
 */
#include "core/ui/am_bar_model.h"

#include <limits>

#include "core/rounding.h"

namespace qv::ui {

namespace {

// Limits instead of wrapping: beyond 2147483647 ms, about 24.8 days, the scale stays at that
// maximum.
int ClampToInt(int64_t value) {
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

}  // namespace

BarColours BarColoursFor(bool paused) {
    if (paused) return {{255, 255, 206}, {255, 255, 132}, {255, 255, 0}, {255, 255, 117}};
    return {{206, 255, 206}, {132, 255, 132}, {0, 255, 0}, {117, 255, 117}};
}

bool AmBarModel::Tick(int width) {
    if (!m_graph) return false;
    const int64_t duration = m_graph->DurationMs();
    if (duration > 0) m_max = ClampToInt(duration);
    bool repaint = false;
    const int64_t position = m_graph->PositionMs();
    // SetMax can store 0, which must not become a divisor. At width 200 and m_max 1000, position
    // 250 puts the edge at 50.
    if (position > 0 && m_max != 0) {
        m_pixPosition = RoundHalfEven(static_cast<double>(position) * (static_cast<double>(width) / m_max));
        repaint = true;
    }
    // Without a duration the markers and edge are cleared, and each such tick asks for a repaint.
    if (duration > 0) return repaint;
    m_favs.fill(0);
    m_pixPosition = 0;
    return true;
}

bool AmBarModel::MousePress(int width, int x) {
    if (!m_graph || width <= 0 || m_graph->DurationMs() <= 0) return false;
    // The reverse of Tick's scaling: x 50 of width 200 with m_max 1000 seeks to 250 ms.
    m_graph->SetPositionMs(RoundHalfEven(static_cast<double>(m_max) / width * x));
    m_pixPosition = x;
    return true;
}

void AmBarModel::SetPosition(int width, int64_t position) {
    // The edge moves even when no graph is set.
    if (m_max != 0)
        m_pixPosition = RoundHalfEven(static_cast<double>(width) / m_max * static_cast<double>(position));
    if (m_graph) m_graph->SetPositionMs(position);
}

bool AmBarModel::SetFav(int width, int index, int64_t position) {
    if (!m_graph || index < 1 || index > kFavCount) return false;
    const int64_t duration = m_graph->DurationMs();
    // Without a length there is nowhere on the bar to put the marker; it is
    // hidden rather than computed from a division by zero.
    m_favs[index] = duration > 0
                        ? RoundHalfEven(static_cast<double>(width) / static_cast<double>(duration) *
                                        static_cast<double>(position))
                        : 0;
    return true;
}

BarPaintPlan AmBarModel::Plan(int width, int height) const {
    BarPaintPlan plan;
    const bool paused = m_graph && m_graph->IsPaused();
    const BarColours colours = BarColoursFor(paused);
    const int barBottom = height - 10;
    // Half of barBottom, so the gradients meet: height 30 gives a split at 10 and a bottom at 20.
    const int split = height / 2 - 5;
    plan.background = {0, 0, width, barBottom};
    plan.upper = {{0, 0, m_pixPosition, split}, colours.upperTop, colours.upperBottom};
    plan.lower = {{0, split, m_pixPosition, barBottom}, colours.lowerTop, colours.lowerBottom};
    for (int n = 1; n <= kFavCount; ++n) {
        const int x = m_favs[n];
        // Zero means hidden, so a place that rounds to pixel 0 is not drawn either.
        if (x <= 0) continue;
        // The highlighted marker is three pixels wide, centred on x.
        if (n == m_highlight)
            plan.markers.push_back({{x - 1, height - 8, x + 2, height}, kMarkerGreen});
        else
            // A thin grey tick, so that saved places can be seen before the
            // pointer finds their thumbnail.
            plan.markers.push_back({{x, height - 8, x + 1, height}, kBarGrey});
    }
    return plan;
}

}  // namespace qv::ui

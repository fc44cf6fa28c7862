// The position bar's state and arithmetic, apart from the window it is drawn
// on: what a timer tick, a click, a seek or a bookmark does to the played
// edge and the markers, and which rectangles in which colours one paint
// consists of. Widths and heights are the control's, in pixels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/ui/playback_position.h"

namespace qv::ui {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct BarRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    friend bool operator==(const BarRect&, const BarRect&) = default;
};

struct BarGradient {
    BarRect rect;
    Rgb top, bottom;  // vertical: top row to bottom row
};

struct BarPaintPlan {
    BarRect background;  // filled, then framed, in kBarGrey
    BarGradient upper, lower;
    struct Marker {
        BarRect rect;
        Rgb colour;
    };
    std::vector<Marker> markers;
};

inline constexpr Rgb kBarGrey{125, 125, 125};
inline constexpr Rgb kMarkerGreen{75, 255, 75};

struct BarColours {
    Rgb upperTop, upperBottom, lowerTop, lowerBottom;
};
BarColours BarColoursFor(bool paused);

class AmBarModel {
public:
    static constexpr int kFavCount = 6;

    void SetGraph(PlaybackPosition* graph) { m_graph = graph; }
    PlaybackPosition* Graph() const { return m_graph; }

    int Max() const { return m_max; }
    void SetMax(int max) { m_max = max; }
    int PixPosition() const { return m_pixPosition; }
    int Fav(int index) const { return index >= 1 && index <= kFavCount ? m_favs[index] : 0; }
    int Highlight() const { return m_highlight; }
    void SetHighlight(int index) { m_highlight = index; }

    // One timer tick after the host's handler ran. True when the bar must
    // be repainted.
    bool Tick(int width);
    // A mouse button went down at x. True when it sought (and must repaint).
    bool MousePress(int width, int x);
    // Seeks to `position` ms and moves the edge there.
    void SetPosition(int width, int64_t position);
    // Marker `index` (1..6) at media time `position` ms. True when changed.
    bool SetFav(int width, int index, int64_t position);

    BarPaintPlan Plan(int width, int height) const;

private:
    PlaybackPosition* m_graph = nullptr;
    int m_max = 100;
    int m_pixPosition = 0;
    std::array<int, kFavCount + 1> m_favs{};  // index 0 unused
    int m_highlight = 0;
};

}  // namespace qv::ui

// The overlay texts a camera draws on every frame. Any local process can
// write the overlay stream, and every program with the camera open pays for
// drawing it, so the work is bounded: the stream is parsed only when its
// bytes change, the placement of the texts is worked out once per stream and
// picture size, a frame draws at most kOverlayItemsDrawn texts and
// kOverlayLettersDrawn letters in all (the composer keeps no more), and what
// lies outside the picture is not drawn.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "channel/overlay_stream.h"
#include "filter/camera_canvas.h"

namespace qv {

// Rows [top, bottom) of a picture.
struct RowSpan {
    int32_t top = 0;
    int32_t bottom = 0;
    bool Empty() const { return bottom <= top; }
    RowSpan Union(RowSpan other) const {
        if (Empty()) return other;
        if (other.Empty()) return *this;
        return RowSpan{std::min(top, other.top), std::max(bottom, other.bottom)};
    }
};

class TOverlayTexts {
public:
    // The stream as read for this frame.
    void SetStream(const std::vector<uint8_t>& stream);
    // Works out where the texts go on the canvas's picture (once per stream
    // and size) and gives the rows they may draw on: only those need to be
    // on the canvas when they are drawn.
    RowSpan Prepare(TCameraCanvas& canvas);
    // Draws the texts on the canvas's picture.
    void Draw(TCameraCanvas& canvas);
    void Clear();
    // Whether the stream holds any text.
    bool Empty() const { return m_items.empty(); }

    // What the last Draw drew: texts and letters.
    size_t DrawnTexts() const { return m_placed.size(); }
    size_t DrawnLetters() const;

private:
    struct Placed {
        size_t item = 0;
        int32_t points = 0;
        COLORREF colour = 0;
        int32_t x = 0;
        int32_t y = 0;
        int32_t bottom = 0;  // below the text's cells
        size_t first = 0;    // the letters drawn
        size_t count = 0;
    };
    void Place(TCameraCanvas& canvas, int32_t width, int32_t height);

    std::vector<uint8_t> m_stream;
    std::vector<OverlayItem> m_items;
    std::vector<Placed> m_placed;
    bool m_placedValid = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_pixelsPerInch = 0;
    std::vector<int> m_edges;
};

}  // namespace qv

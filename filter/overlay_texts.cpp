/*
 * Turns an overlay stream into texts painted on a camera picture. SetStream parses changed bytes
 * into items, Place works out font, position and visible letters for one picture size, and Draw
 * paints from that stored layout. Placements refer to items by index, so a new stream marks them
 * invalid, and Draw goes through Prepare first to have them rebuilt before an index is used.
 */
#include "filter/overlay_texts.h"

#include "channel/overlay_colour_win.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace qv {

void TOverlayTexts::SetStream(const std::vector<uint8_t>& stream) {
    if (stream == m_stream) return;
    m_stream = stream;
    m_items = ParseOverlayStream(m_stream, kOverlayItemsDrawn);
    m_placedValid = false;
}

void TOverlayTexts::Clear() {
    m_stream.clear();
    m_items.clear();
    m_placed.clear();
    m_placedValid = false;
}

size_t TOverlayTexts::DrawnLetters() const {
    size_t letters = 0;
    for (const Placed& placed : m_placed) letters += placed.count;
    return letters;
}

void TOverlayTexts::Place(TCameraCanvas& canvas, int32_t width, int32_t height) {
    m_placed.clear();
    size_t letters = 0;
    for (size_t i = 0; i < m_items.size() && letters < kOverlayLettersDrawn; ++i) {
        const OverlayItem& item = m_items[i];
        // Cuts the text to what is left of the frame's letter budget: with 10 letters left, a text
        // of 25 keeps its first 10 and the loop then ends. The share is spent before the position
        // is known, so a text outside the picture uses it up too.
        const size_t length = std::min(item.text.size(), kOverlayLettersDrawn - letters);
        if (length == 0) continue;
        letters += length;
        Placed placed;
        placed.item = i;
        placed.points = ScaleOverlayFontPoints(item.size, height, canvas.PixelsPerInch());
        placed.colour = OverlayColourRef(item.color);
        canvas.SetFont(item.face, placed.points, placed.colour);
        const SIZE extent = canvas.MeasureLetters(std::u16string_view(item.text).substr(0, length), m_edges);
        const OverlayPoint origin =
            OverlayTextOrigin(ScaleOverlayCentre(item.x, item.y, width, height), extent.cx, extent.cy);
        const int64_t left = origin.x;
        const int64_t top = origin.y;
        if (top >= height || top + extent.cy <= 0 || left >= width || left + extent.cx <= 0) continue;

        // Only the letters that reach into the picture's columns, with one
        // more on either side for glyphs that overhang their cell.
        const auto edges = std::span<const int>(m_edges).first(std::min(m_edges.size(), length));
        // Each edge is the right side of a letter, measured from the text's start. With eight
        // letters 10 wide, left = -25 and width = 20, the first edge past 25 is letter 2 and the
        // first at or past 45 is letter 4, so end is 5. One more on either side gives letters 1 to
        // 5, and x becomes -25 + 10 = -15, the left side of letter 1.
        size_t first = static_cast<size_t>(std::upper_bound(edges.begin(), edges.end(), -left) - edges.begin());
        size_t end = static_cast<size_t>(std::lower_bound(edges.begin(), edges.end(), width - left) - edges.begin()) + 1;
        first = first > 0 ? first - 1 : 0;
        end = std::min(end + 1, length);
        placed.first = first;
        placed.count = end > first ? end - first : 0;
        placed.x = static_cast<int32_t>(left + (first > 0 && first <= edges.size() ? edges[first - 1] : 0));
        placed.y = origin.y;
        placed.bottom = static_cast<int32_t>(std::min<int64_t>(top + extent.cy, height));
        m_placed.push_back(placed);
    }
}

RowSpan TOverlayTexts::Prepare(TCameraCanvas& canvas) {
    if (m_items.empty()) return {};
    const Bgr24View view = canvas.View();
    if (view.Empty()) return {};
    // Resolution counts as well as size, because the font points and so the measured widths depend
    // on it.
    if (!m_placedValid || view.width != m_width || view.height != m_height ||
        canvas.PixelsPerInch() != m_pixelsPerInch) {
        Place(canvas, view.width, view.height);
        m_placedValid = true;
        m_width = view.width;
        m_height = view.height;
        m_pixelsPerInch = canvas.PixelsPerInch();
    }
    RowSpan rows;
    // A text may start above the picture: y = -8 with bottom 12 gives rows 0 to 12, while Draw
    // still uses -8.
    for (const Placed& placed : m_placed) rows = rows.Union(RowSpan{std::max(placed.y, 0), placed.bottom});
    return rows;
}

void TOverlayTexts::Draw(TCameraCanvas& canvas) {
    if (Prepare(canvas).Empty()) return;
    for (const Placed& placed : m_placed) {
        const OverlayItem& item = m_items[placed.item];
        canvas.SetFont(item.face, placed.points, placed.colour);
        canvas.DrawText(placed.x, placed.y, std::u16string_view(item.text).substr(placed.first, placed.count));
    }
}

}  // namespace qv

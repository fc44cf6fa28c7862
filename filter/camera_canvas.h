// The camera's work bitmap: a 24-bit bottom-up DIB section at the output
// size, whose rows the portable picture code fills and on which GDI draws
// the texts (diagnostic lines and overlay items) afterwards.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/image/pixel_view.h"
#include "platform/win/gdi.h"

namespace qv {

class TCameraCanvas {
public:
    TCameraCanvas() = default;
    ~TCameraCanvas();
    TCameraCanvas(const TCameraCanvas&) = delete;
    TCameraCanvas& operator=(const TCameraCanvas&) = delete;

    // Makes the section `width` x `height` (kept when it already is); false
    // when GDI could not make it.
    bool Resize(int32_t width, int32_t height);

    // The section's rows, top first; empty without a section. GDI has
    // finished drawing whenever this is asked for.
    Bgr24View View();

    // Selects a regular font of `face` at `points` (scaled with the screen's
    // pixels per inch) and the text colour, background transparent. Fonts
    // are kept once made: the same texts are drawn on every frame.
    void SetFont(std::u16string_view face, int32_t points, COLORREF color);
    // Size of `text` in the selected font, with the right edge of each letter
    // (from the text's left) in `rightEdges`.
    SIZE MeasureLetters(std::u16string_view text, std::vector<int>& rightEdges);
    // Glyphs only, top-left at x, y.
    void DrawText(int32_t x, int32_t y, std::u16string_view text);

    // Logical pixels per inch of the screen, as font sizes are meant.
    int32_t PixelsPerInch() const { return m_pixelsPerInch; }

    // Frees the section, the font and the DC.
    void Clear();

private:

    struct MadeFont {
        std::u16string face;
        int pixels = 0;
        win::UniqueFont font;
    };
    void ForgetFonts();

    win::UniqueBitmap m_bitmap;
    std::vector<MadeFont> m_fonts;
    HDC m_dc = nullptr;               // memory DC, owned; the section stays selected into it
    HGDIOBJ m_previousBitmap = nullptr;
    HGDIOBJ m_previousFont = nullptr;
    HFONT m_selectedFont = nullptr;
    COLORREF m_textColor = CLR_INVALID;
    uint8_t* m_bits = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_pixelsPerInch = 96;
};

}  // namespace qv

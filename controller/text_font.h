// The font of an overlay text item, shared by the composer's items and the
// text dialog's preview: its face, size and colour, and the GDI font and
// colour they are drawn with.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace qv::controller {

// Face, size in points, and the colour as the overlay stream carries it
// (0x00BBGGRR, or a system colour).
struct TextFont {
    std::wstring face;
    int32_t size = 0;
    int32_t color = 0;
    bool operator==(const TextFont&) const = default;
};

// The font as GDI makes it for the screen, its height bounded whatever size
// is stored; and its colour as GDI draws it.
HFONT CreateItemFont(const TextFont& font);
COLORREF ItemColour(int32_t color);

}  // namespace qv::controller

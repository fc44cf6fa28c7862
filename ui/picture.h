// A PNG picture with an alpha channel, decoded by the platform's imaging
// component and kept as a premultiplied 32-bit bitmap, ready to blend.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

#include "core/image/picture_blend.h"
#include "platform/win/gdi.h"

namespace qv::ui {

class Picture {
public:
    Picture() = default;
    // An RCDATA resource of the executable; empty when missing or undecodable.
    static Picture FromResource(const wchar_t* name);
    static Picture FromBytes(std::span<const uint8_t> bytes);
    // A straight-alpha picture, shown premultiplied; empty when invalid.
    static Picture FromBgra(const BgraPicture& picture);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Empty() const { return m_width < 1 || m_height < 1; }
    HBITMAP Bitmap() const { return m_bitmap.Get(); }
    // Source-over blend at x, y at the picture's own size.
    void Draw(HDC dc, int x, int y) const;

private:
    win::UniqueBitmap m_bitmap;
    int m_width = 0;
    int m_height = 0;
};

// A picture file decoded to straight-alpha BGRA, or an invalid picture when
// it does not decode or the decoder reports a size past maxWidth x maxHeight
// (checked before any pixel memory is taken).
BgraPicture DecodeBgra(std::span<const uint8_t> bytes, int maxWidth, int maxHeight);

}  // namespace qv::ui

// Owners for GDI objects and device contexts.
#pragma once

#include <windows.h>

#include <utility>

namespace qv::win {

template <typename T>
class UniqueGdiObject {
public:
    UniqueGdiObject() = default;
    explicit UniqueGdiObject(T object) : m_object(object) {}
    ~UniqueGdiObject() { Reset(); }
    UniqueGdiObject(const UniqueGdiObject&) = delete;
    UniqueGdiObject& operator=(const UniqueGdiObject&) = delete;
    UniqueGdiObject(UniqueGdiObject&& other) noexcept : m_object(other.Release()) {}
    UniqueGdiObject& operator=(UniqueGdiObject&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    T Get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    T Release() { return std::exchange(m_object, nullptr); }
    void Reset(T object = nullptr) {
        if (m_object) DeleteObject(m_object);
        m_object = object;
    }

private:
    T m_object = nullptr;
};

using UniqueBitmap = UniqueGdiObject<HBITMAP>;
using UniqueFont = UniqueGdiObject<HFONT>;
using UniqueBrush = UniqueGdiObject<HBRUSH>;
using UniqueRegion = UniqueGdiObject<HRGN>;
using UniquePen = UniqueGdiObject<HPEN>;

// A device-independent section of `header`'s size and format (RGB, no colour
// table); `bits` receives its rows. Empty, with `bits` null, when the
// system cannot make it.
inline UniqueBitmap DibSection(const BITMAPINFOHEADER& header, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader = header;
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biPlanes = 1;
    *bits = nullptr;
    UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0));
    if (!bitmap || !*bits) {
        *bits = nullptr;
        return {};
    }
    return bitmap;
}

// A `bitsPerPixel` RGB section of width x height: rows bottom first for a
// positive height, top first for a negative one. A new section is zeroed.
inline UniqueBitmap DibSection(int width, int height, int bitsPerPixel, void** bits) {
    BITMAPINFOHEADER header{};
    header.biWidth = width;
    header.biHeight = height;
    header.biBitCount = static_cast<WORD>(bitsPerPixel);
    header.biCompression = BI_RGB;
    return DibSection(header, bits);
}

}  // namespace qv::win

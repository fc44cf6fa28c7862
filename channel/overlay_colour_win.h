// An overlay record's colour as GDI draws it, for the composer and for every
// camera alike.
#pragma once

#include <windows.h>

#include <cstdint>

namespace qv {

// 0x00BBGGRR stands as it is; with 0xFF in the top byte the low byte
// numbers a system colour, taken as it is now.
inline COLORREF OverlayColourRef(int32_t color) {
    const auto value = static_cast<uint32_t>(color);
    if ((value >> 24) == 0xFF) return GetSysColor(static_cast<int>(value & 0xFF));
    return value & 0x00FFFFFF;
}

}  // namespace qv

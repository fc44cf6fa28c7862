// Media subtypes the platform headers do not name. Like every YUV subtype,
// each is its FourCC in the first member of the common base GUID.
#pragma once

#include <windows.h>

#include <cstdint>

namespace qv {

constexpr DWORD FourCc(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<uint8_t>(a)) | static_cast<DWORD>(static_cast<uint8_t>(b)) << 8 |
           static_cast<DWORD>(static_cast<uint8_t>(c)) << 16 | static_cast<DWORD>(static_cast<uint8_t>(d)) << 24;
}
inline constexpr DWORD kFourCcI420 = FourCc('I', '4', '2', '0');
inline constexpr DWORD kFourCcYuy2 = FourCc('Y', 'U', 'Y', '2');
inline constexpr GUID kMediaSubtypeI420 = {kFourCcI420, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

}  // namespace qv

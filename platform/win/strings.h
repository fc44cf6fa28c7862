// Text conversions at the boundary between portable code (UTF-16 as
// char16_t, UTF-8) and the platform's wide strings.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace qv::win {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
inline std::u16string U16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace qv::win

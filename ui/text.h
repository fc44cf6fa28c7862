// UTF-8 (what portable code and the translations speak) to and from the
// platform's wide strings, and a text set by code as the window shows it.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "core/lang/translation.h"

namespace qv::ui {

inline std::string Utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr,
                            nullptr);
    return result;
}

inline std::wstring WideFromUtf8(std::string_view text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

// The translation of an English text, for a window: what every text that
// code sets goes through.
inline std::wstring Translated(std::string_view english) { return WideFromUtf8(lang::Translate(english)); }

}  // namespace qv::ui

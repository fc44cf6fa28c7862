// The program's own resources, folder and code page: what the controller
// reads from its executable and the system before it has a window.
#include "controller/data_store_win.h"

#include <string>

#include "ui/text.h"

namespace qv::controller {
namespace {

// Converts text between UTF-8 and the system's ANSI code page, and finds the executable's folder
// and its embedded raw data. Both conversions pass through UTF-16 and call the Windows function
// twice, first for the length and then for the characters. Empty input or a failed length call
// gives an empty string.
class AnsiPage final : public text::CodePage {
public:
    std::string Decode(std::span<const uint8_t> bytes) const override {
        if (bytes.empty()) return {};
        const auto* data = reinterpret_cast<const char*>(bytes.data());
        const int size = static_cast<int>(bytes.size());
        const int wide = MultiByteToWideChar(CP_ACP, 0, data, size, nullptr, 0);
        if (wide <= 0) return {};
        std::wstring text(static_cast<size_t>(wide), L'\0');
        MultiByteToWideChar(CP_ACP, 0, data, size, text.data(), wide);
        return ui::Utf8(text);
    }
    std::string Encode(std::string_view utf8) const override {
        const std::wstring text = ui::WideFromUtf8(utf8);
        if (text.empty()) return {};
        const int size = static_cast<int>(text.size());
        // A character the code page lacks is written as a question mark. The arguments must match
        // those of the second call, or the measured length would not fit.
        const int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, "?", nullptr);
        if (bytes <= 0) return {};
        std::string result(static_cast<size_t>(bytes), '\0');
        WideCharToMultiByte(CP_ACP, 0, text.data(), size, result.data(), bytes, "?", nullptr);
        return result;
    }
};

}  // namespace

const text::CodePage& AnsiCodePage() {
    static AnsiPage page;
    return page;
}

std::filesystem::path ExecutableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A path that does not fit is cut and the returned length equals the buffer size, so a
        // smaller length proves it complete. Otherwise the buffer doubles, from 260 to 520
        // characters and so on.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return std::filesystem::path(path).parent_path();
}

std::span<const uint8_t> RawResource(const wchar_t* name) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(module, name, RT_RCDATA);
    if (!resource) return {};
    HGLOBAL loaded = LoadResource(module, resource);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return {};
    // The span points into the loaded executable itself, so there is nothing to free and it stays
    // valid while the program runs.
    return {static_cast<const uint8_t*>(data), SizeofResource(module, resource)};
}

bool HasRawResource(const wchar_t* name) { return FindResourceW(GetModuleHandleW(nullptr), name, RT_RCDATA) != nullptr; }

}  // namespace qv::controller

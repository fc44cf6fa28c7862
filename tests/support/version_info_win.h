// A file's version information as Explorer's Properties page and installers
// read it: the fixed numbers and the English strings.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qv::test {

// `read` turns true only after the fixed numbers were found; until then the other fields are
// empty.
struct FileVersion {
    bool read = false;
    VS_FIXEDFILEINFO fixed{};
    std::wstring product, version, description, original;
};

inline FileVersion ReadVersion(const std::wstring& path) {
    FileVersion result;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    // A size of 0 means the file is missing or has no version resource.
    if (size == 0) return result;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return result;
    void* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", &fixed, &length) || length < sizeof(VS_FIXEDFILEINFO)) return result;
    // Copied out, because `fixed` points into `block`, which goes when the function returns.
    result.fixed = *static_cast<VS_FIXEDFILEINFO*>(fixed);
    const auto text = [&](const wchar_t* name) {
        void* value = nullptr;
        UINT characters = 0;
        // 0409 is US English and 04B0 is code page 1200, Unicode. A string missing from this table
        // comes back empty and does not make the whole read fail.
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        if (!VerQueryValueW(block.data(), key.c_str(), &value, &characters) || !value) return std::wstring();
        return std::wstring(static_cast<const wchar_t*>(value));
    };
    result.product = text(L"ProductName");
    result.version = text(L"FileVersion");
    result.description = text(L"FileDescription");
    result.original = text(L"OriginalFilename");
    result.read = true;
    return result;
}

}  // namespace qv::test

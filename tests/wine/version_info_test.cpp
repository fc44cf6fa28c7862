// The files a user gets, as Windows sees them: the version information of
// the program, its module and the module of the other bitness the program
// carries, read back as Explorer's Properties page and installers read it;
// and the libraries they need, which a Windows without anything installed
// has to have.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "core/version.h"
#include "tests/support/child_process_win.h"
#include "tests/support/version_info_win.h"

namespace qv {
namespace {

// The names of the libraries the file imports, in lower case.
std::vector<std::wstring> ImportedLibraries(const std::wstring& path) {
    std::vector<std::wstring> names;
    HMODULE image = LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!image) return names;
    const auto* base = reinterpret_cast<const BYTE*>(image);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress) {
        for (const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
             entry->Name; ++entry) {
            std::string name = reinterpret_cast<const char*>(base + entry->Name);
            std::wstring wide(name.begin(), name.end());
            std::transform(wide.begin(), wide.end(), wide.begin(), [](wchar_t c) { return std::towlower(c); });
            names.push_back(wide);
        }
    }
    FreeLibrary(image);
    return names;
}

// Every library the program and its module need comes with Windows itself;
// anything else would have to be shipped beside them, and a client program
// that loads the camera from another folder would not find it there.
TEST(ReleaseFiles, TheProgramAndItsModuleNeedOnlyLibrariesOfWindows) {
    const std::vector<std::wstring> windows = {
        L"advapi32.dll", L"comctl32.dll", L"comdlg32.dll", L"dwmapi.dll", L"gdi32.dll",   L"gdiplus.dll",
        L"kernel32.dll", L"msimg32.dll",  L"msvcrt.dll",   L"ole32.dll",  L"oleaut32.dll", L"shell32.dll",
        L"user32.dll",   L"uxtheme.dll",  L"winhttp.dll",  L"version.dll"};
    for (const wchar_t* file : {L"Quorvelline.exe", L"Quorvelline.ax"}) {
        const std::wstring path = test::ExecutableFolder() + file;
        const std::vector<std::wstring> imported = ImportedLibraries(path);
        EXPECT_FALSE(imported.empty()) << "no imports read from " << std::string(path.begin(), path.end());
        for (const std::wstring& library : imported)
            EXPECT_NE(std::find(windows.begin(), windows.end(), library), windows.end())
                << std::string(path.begin(), path.end()) << " needs " << std::string(library.begin(), library.end());
    }
}

TEST(VersionInfo, TheProgramAndBothModulesCarryTheProgramsVersion) {
    const std::string text = QV_VERSION_TEXT;
    const std::wstring version(text.begin(), text.end());
    struct File {
        const wchar_t* name;
        const wchar_t* original;
        DWORD type;
    };
    const File files[] = {
        {L"Quorvelline.exe", L"Quorvelline.exe", VFT_APP},
        {L"Quorvelline.ax", L"Quorvelline.ax", VFT_DLL},
        {sizeof(void*) == 8 ? L"Quorvelline32.ax" : L"Quorvelline64.ax", L"Quorvelline.ax", VFT_DLL},
    };
    for (const File& file : files) {
        const std::wstring path = test::ExecutableFolder() + file.name;
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        // The module of the other bitness is built only where its compiler is.
        if (file.name != files[0].name && file.name != files[1].name &&
            GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        const test::FileVersion read = test::ReadVersion(path);
        ASSERT_TRUE(read.read);
        EXPECT_EQ(read.fixed.dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(read.fixed.dwFileVersionMS, DWORD{MAKELONG(QV_VERSION_MINOR, QV_VERSION_MAJOR)});
        EXPECT_EQ(read.fixed.dwFileVersionLS, DWORD{MAKELONG(0, QV_VERSION_PATCH)});
        EXPECT_EQ(read.fixed.dwProductVersionMS, read.fixed.dwFileVersionMS);
        EXPECT_EQ(read.fixed.dwFileType, file.type);
        EXPECT_TRUE(read.product == L"Quorvelline");
        EXPECT_TRUE(read.version == version);
        EXPECT_TRUE(read.original == file.original);
        EXPECT_FALSE(read.description.empty());
    }
}

}  // namespace
}  // namespace qv

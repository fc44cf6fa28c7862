// The files a capture client run writes for a test (its report, PATH.txt,
// and its saved bitmaps, PATH_<camera>_<run>_<frame>.bmp), named so that no
// other test process can have used the name. Wine hands process IDs out
// again soon, so an ID and a counter alone may name an earlier process's
// files, which a client that wrote nothing would leave to be read as its own.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

namespace qv::test {

// Removes what a client run with out=`out` leaves: the report and the bitmaps.
inline void DeleteClientOutput(const std::wstring& out) {
    DeleteFileW((out + L".txt").c_str());
    const size_t slash = out.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : out.substr(0, slash + 1);
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((out + L"_*.bmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        DeleteFileW((folder + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// A new path in the temporary folder, without an extension, for `stem`; any
// files of an earlier run by the same name are gone.
inline std::wstring ClientOutputPath(const wchar_t* stem) {
    static std::atomic<int> counter{0};
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring out = std::wstring(folder) + stem + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                             std::to_wstring(++counter) + L"_" + std::to_wstring(now.QuadPart);
    DeleteClientOutput(out);
    return out;
}

}  // namespace qv::test

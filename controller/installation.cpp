// Registering a filter module: in this process for the program's own
// bitness, through the other bitness's regsvr32 for the other one.
#include "controller/installation.h"

#include <objbase.h>

#include "platform/win/unique_handle.h"

namespace qv::controller {
namespace {

struct LibraryFree {
    HMODULE module;
    ~LibraryFree() { FreeLibrary(module); }
};

// How long a regsvr32 may take before its registration counts as failed.
constexpr DWORD kRegsvr32TimeoutMs = 60000;

}  // namespace

std::wstring OtherBitnessRegsvr32() {
    wchar_t folder[MAX_PATH] = {};
    if constexpr (sizeof(void*) == 8) {
        // Fails on a Windows without its 32-bit subsystem.
        const UINT length = GetSystemWow64DirectoryW(folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return {};
        return std::wstring(folder, length) + L"\\regsvr32.exe";
    } else {
        BOOL wow64 = FALSE;
        if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) return {};
        // A 32-bit program's System32 is redirected to the 32-bit folder;
        // Sysnative names the real one.
        const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return {};
        return std::wstring(folder, length) + L"\\Sysnative\\regsvr32.exe";
    }
}

bool RegisterOtherBitnessModule(const std::wstring& path, bool doRegister) {
    const std::wstring regsvr32 = OtherBitnessRegsvr32();
    if (regsvr32.empty()) return false;
    std::wstring commandLine = L"\"" + regsvr32 + L"\" /s " + (doRegister ? L"" : L"/u ") + L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(regsvr32.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &info))
        return false;
    const win::UniqueHandle process(info.hProcess);
    const win::UniqueHandle thread(info.hThread);
    if (WaitForSingleObject(process.Get(), kRegsvr32TimeoutMs) != WAIT_OBJECT_0) return false;
    DWORD code = 1;
    return GetExitCodeProcess(process.Get(), &code) && code == 0;
}

bool RegisterModule(const std::wstring& path, bool doRegister) {
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) return false;
    const LibraryFree unload{module};
    using Entry = HRESULT(STDAPICALLTYPE*)();
    const auto entry = reinterpret_cast<Entry>(
        reinterpret_cast<void*>(GetProcAddress(module, doRegister ? "DllRegisterServer" : "DllUnregisterServer")));
    return entry && entry() == S_OK;
}

}  // namespace qv::controller

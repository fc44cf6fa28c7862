// The filter module as tests meet it: loaded from beside the test program,
// its exports called directly, its filters made by class ID.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>

#include "platform/win/com_ptr.h"
#include "platform/win/device_monikers.h"
#include "tests/support/child_process_win.h"

namespace qv::test {

class FilterModule {
public:
    using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using PlainExportFn = HRESULT(STDAPICALLTYPE*)();

    FilterModule() : m_path(ExecutableFolder() + L"Quorvelline.ax") {
        m_module = LoadLibraryW(m_path.c_str());
        if (!m_module) return;
        GetClassObject = Export<GetClassObjectFn>("DllGetClassObject");
        CanUnloadNow = Export<PlainExportFn>("DllCanUnloadNow");
        RegisterServer = Export<PlainExportFn>("DllRegisterServer");
        UnregisterServer = Export<PlainExportFn>("DllUnregisterServer");
    }
    ~FilterModule() {
        if (m_module) FreeLibrary(m_module);
    }
    FilterModule(const FilterModule&) = delete;
    FilterModule& operator=(const FilterModule&) = delete;

    bool Loaded() const {
        return m_module && GetClassObject && CanUnloadNow && RegisterServer && UnregisterServer;
    }
    // The module's path as the system reports it for the loaded module.
    std::wstring LoadedPath() const {
        wchar_t path[MAX_PATH * 2] = {};
        const DWORD length = GetModuleFileNameW(m_module, path, static_cast<DWORD>(std::size(path)));
        return std::wstring(path, length);
    }
    const std::wstring& Path() const { return m_path; }

    GetClassObjectFn GetClassObject = nullptr;
    PlainExportFn CanUnloadNow = nullptr;
    PlainExportFn RegisterServer = nullptr;
    PlainExportFn UnregisterServer = nullptr;

private:
    template <typename Fn>
    Fn Export(const char* name) {
        // FARPROC is a placeholder type; the export's real signature is Fn.
        return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(m_module, name)));
    }

    std::wstring m_path;
    HMODULE m_module = nullptr;
};

// COM on the test's thread for the lifetime of the object.
class ComScope {
public:
    ComScope() : m_result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(m_result)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool Ok() const { return SUCCEEDED(m_result); }

private:
    HRESULT m_result;
};

// The default value (or `valueName`) of a key under HKEY_CLASSES_ROOT; empty
// with `found` false when the key or value is missing.
inline std::wstring ReadClassesValue(const std::wstring& key, const wchar_t* valueName, bool* found = nullptr) {
    wchar_t data[1024] = {};
    DWORD size = sizeof(data) - sizeof(wchar_t);
    const LONG result =
        RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), valueName, RRF_RT_REG_SZ, nullptr, data, &size);
    if (found) *found = result == ERROR_SUCCESS;
    return result == ERROR_SUCCESS ? std::wstring(data) : std::wstring();
}

inline bool ClassesKeyExists(const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// How many filters of `category` carry the friendly name `name` and the class `classId`.
inline int CountCategoryEntries(REFCLSID category, const std::wstring& name, REFCLSID classId) {
    wchar_t wanted[64] = {};
    StringFromGUID2(classId, wanted, 64);
    int count = 0;
    for (const win::ComPtr<IMoniker>& moniker : win::DeviceMonikers(category))
        if (win::FriendlyName(moniker.Get()) == name &&
            _wcsicmp(win::MonikerText(moniker.Get(), L"CLSID").c_str(), wanted) == 0)
            ++count;
    return count;
}

inline std::wstring GuidText(REFGUID guid) {
    wchar_t text[64] = {};
    StringFromGUID2(guid, text, 64);
    return text;
}

}  // namespace qv::test

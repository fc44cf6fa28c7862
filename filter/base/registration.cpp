/*
 * Writes or removes what COM and the filter mapper need to find a module's filters.
 * RegisterAllTemplates sets up COM around one pass over the templates. For each, the class keys
 * are deleted, the mapper entry is removed and, when registering, made anew, and the class keys
 * are written last. The first template whose mapper step fails ends the pass, and those handled
 * before it stay as they are.
 */
#include "filter/base/registration.h"

#include <objbase.h>
#include <uuids.h>

#include <string>

#include "platform/win/com_ptr.h"

namespace qv::ds {

namespace {

std::wstring ClassKeyName(REFCLSID classId) {
    wchar_t text[64] = {};
    // A GUID in braces takes 38 characters plus the terminator, so 64 is enough.
    StringFromGUID2(classId, text, static_cast<int>(std::size(text)));
    return std::wstring(L"CLSID\\") + text;
}

void SetDefaultValue(HKEY key, const wchar_t* value) {
    // The size is in bytes and includes the terminator: a four-letter value takes (4 + 1) * 2 = 10
    // bytes.
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
}

void WriteClassKeys(const TFilterTemplate& filterTemplate, const wchar_t* modulePath) {
    const std::wstring classKey = ClassKeyName(*filterTemplate.classId);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, classKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    SetDefaultValue(key, filterTemplate.name);
    HKEY server = nullptr;
    if (RegCreateKeyExW(key, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &server, nullptr) ==
        ERROR_SUCCESS) {
        SetDefaultValue(server, modulePath);
        static const wchar_t kBoth[] = L"Both";
        // "Both" lets COM create the object directly in the caller's apartment, whether
        // single-threaded or multithreaded.
        RegSetValueExW(server, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(kBoth), sizeof(kBoth));
        RegCloseKey(server);
    }
    RegCloseKey(key);
}

void RemoveClassKeys(const TFilterTemplate& filterTemplate) {
    const std::wstring classKey = ClassKeyName(*filterTemplate.classId);
    // RegDeleteKeyW refuses a key that still has subkeys, so the child goes first. Results are
    // ignored because the keys may not exist, as before a first registration.
    RegDeleteKeyW(HKEY_CLASSES_ROOT, (classKey + L"\\InprocServer32").c_str());
    RegDeleteKeyW(HKEY_CLASSES_ROOT, classKey.c_str());
}

HRESULT MapperStep(IFilterMapper2* mapper2, IFilterMapper* mapper, const TFilterTemplate& filterTemplate,
                   bool doRegister) {
    HRESULT hr;
    if (mapper2) {
        // When registering, this result is overwritten below, so a filter that was not registered
        // yet is no error. When removing, it is the answer.
        hr = mapper2->UnregisterFilter(filterTemplate.category, nullptr, *filterTemplate.classId);
        if (doRegister) {
            REGFILTER2 data{};
            // Version 1 selects the REGFILTERPINS form of the pin array, which is the type the
            // templates hold.
            data.dwVersion = 1;
            data.dwMerit = filterTemplate.merit;
            data.cPins = filterTemplate.pinCount;
            data.rgPins = filterTemplate.pins;
            hr = mapper2->RegisterFilter(*filterTemplate.classId, filterTemplate.name, nullptr,
                                         filterTemplate.category, nullptr, &data);
        }
        return hr;
    }
    // The older mapper has no single call for a whole filter: the filter, each pin and each media
    // type are registered in turn, and the first failure ends both loops.
    hr = mapper->UnregisterFilter(*filterTemplate.classId);
    if (!doRegister) return hr;
    hr = mapper->RegisterFilter(*filterTemplate.classId, filterTemplate.name, filterTemplate.merit);
    for (UINT p = 0; SUCCEEDED(hr) && p < filterTemplate.pinCount; ++p) {
        const REGFILTERPINS& pin = filterTemplate.pins[p];
        // RegisterPin takes this class ID by value, so a null pointer in the template becomes
        // GUID_NULL.
        hr = mapper->RegisterPin(*filterTemplate.classId, pin.strName, pin.bRendered, pin.bOutput, pin.bZero,
                                 pin.bMany, pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : GUID_NULL,
                                 pin.strConnectsToPin);
        for (UINT t = 0; SUCCEEDED(hr) && t < pin.nMediaTypes; ++t) {
            hr = mapper->RegisterPinType(*filterTemplate.classId, pin.strName, *pin.lpMediaType[t].clsMajorType,
                                         *pin.lpMediaType[t].clsMinorType);
        }
    }
    return hr;
}

HRESULT RegisterWithComInitialised(std::span<const TFilterTemplate> templates, bool doRegister) {
    wchar_t modulePath[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(ModuleInstance(), modulePath, MAX_PATH);
    // A cut-off path would register a file that does not exist.
    if (doRegister && (length == 0 || length >= MAX_PATH)) return E_FAIL;

    win::ComPtr<IFilterMapper2> mapper2;
    win::ComPtr<IFilterMapper> mapper;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                mapper2.PutVoid())) ||
        !mapper2) {
        // Leaving mapper2 null is what makes MapperStep take the older interface.
        mapper2.Reset();
        if (FAILED(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                    mapper.PutVoid())) ||
            !mapper)
            return E_FAIL;
    }

    for (const TFilterTemplate& filterTemplate : templates) {
        RemoveClassKeys(filterTemplate);
        const HRESULT hr = MapperStep(mapper2.Get(), mapper.Get(), filterTemplate, doRegister);
        if (FAILED(hr)) return E_FAIL;
        if (doRegister)
            WriteClassKeys(filterTemplate, modulePath);
        else
            RemoveClassKeys(filterTemplate);
    }
    return S_OK;
}

}  // namespace

HRESULT RegisterAllTemplates(std::span<const TFilterTemplate> templates, bool doRegister) {
    try {
        const HRESULT init = CoInitialize(nullptr);
        HRESULT hr = RegisterWithComInitialised(templates, doRegister);
        CoFreeUnusedLibraries();
        // CoInitialize also succeeds with S_FALSE when the thread is already initialised, and that
        // must be balanced too. A failure, as when the thread uses another apartment model, must
        // not be. The mapper pointers are locals of the call above, so they are released before
        // COM goes away.
        if (SUCCEEDED(init)) CoUninitialize();
        return hr;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace qv::ds

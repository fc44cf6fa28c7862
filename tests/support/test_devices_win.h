// Video input devices of the tests' own: the test-pattern module registered
// in the prefix, and more devices of its class under other names. The device
// enumerator lists a category's devices in the order of their instance keys,
// so the keys a test chooses set the order it sees.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>
#include <vector>

#include "platform/win/com_ptr.h"
#include "platform/win/device_monikers.h"
#include "tests/support/child_process_win.h"
#include "tests/support/test_pattern_device.h"

namespace qv::test {

// Registers a module of the test tree in this prefix; false when it could not.
inline bool RegisterModule(const wchar_t* file) {
    HMODULE module = LoadLibraryW((ExecutableFolder() + file).c_str());
    if (!module) return false;
    using Entry = HRESULT(STDAPICALLTYPE*)();
    const auto entry = reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DllRegisterServer")));
    const bool done = entry && entry() == S_OK;
    FreeLibrary(module);
    return done;
}

// How many streams of the test-pattern devices run in this process: a device
// that was let go streams no more. 0 when the module is not loaded here.
inline long TestPatternStreams() {
    HMODULE module = GetModuleHandleW(L"test_pattern_camera.ax");
    if (!module) return 0;
    using Count = long(WINAPI*)();
    const auto count =
        reinterpret_cast<Count>(reinterpret_cast<void (*)()>(GetProcAddress(module, "TestPatternStreams")));
    return count ? count() : -1;
}

// The device index of the video input device named `name`, or -1.
inline int DeviceIndex(const wchar_t* name) {
    const std::vector<win::ComPtr<IMoniker>> devices = win::DeviceMonikers();
    for (size_t index = 0; index < devices.size(); ++index)
        if (win::FriendlyName(devices[index].Get()) == name) return static_cast<int>(index);
    return -1;
}

// Extra devices, removed again when the object goes.
class TestDevices {
public:
    TestDevices() = default;
    ~TestDevices() { RemoveAll(); }
    TestDevices(const TestDevices&) = delete;
    TestDevices& operator=(const TestDevices&) = delete;

    // A device named `name` under the instance key `instance`, made by the
    // class `classId` (the test pattern's unless told otherwise).
    bool Add(const wchar_t* name, const wchar_t* instance, const CLSID& classId = kTestPatternClassId) {
        win::ComPtr<IFilterMapper2> mapper = Mapper();
        if (!mapper) return false;
        REGPINTYPES types{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24};
        REGFILTERPINS pin{const_cast<LPWSTR>(L"Capture"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &types};
        REGFILTER2 filter{};
        filter.dwVersion = 1;
        filter.dwMerit = MERIT_DO_NOT_USE;
        filter.cPins = 1;
        filter.rgPins = &pin;
        if (FAILED(mapper->RegisterFilter(classId, name, nullptr, &CLSID_VideoInputDeviceCategory, instance, &filter)))
            return false;
        m_added.push_back({instance, classId});
        return true;
    }
    void RemoveAll() {
        win::ComPtr<IFilterMapper2> mapper = Mapper();
        for (const Added& added : m_added)
            if (mapper) mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, added.instance.c_str(), added.classId);
        m_added.clear();
    }

private:
    struct Added {
        std::wstring instance;
        CLSID classId;
    };
    static win::ComPtr<IFilterMapper2> Mapper() {
        win::ComPtr<IFilterMapper2> mapper;
        CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2, mapper.PutVoid());
        return mapper;
    }
    std::vector<Added> m_added;
};

}  // namespace qv::test

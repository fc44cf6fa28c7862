// The devices of a DirectShow category as the system device enumerator lists
// them, and the texts their property bags hold, as capture programs read them.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <strmif.h>
#include <uuids.h>

#include <string>
#include <vector>

#include "platform/win/com_ptr.h"

namespace qv::win {

// The category's devices in enumeration order; none when it cannot be listed.
inline std::vector<ComPtr<IMoniker>> DeviceMonikers(REFCLSID category = CLSID_VideoInputDeviceCategory) {
    std::vector<ComPtr<IMoniker>> devices;
    ComPtr<ICreateDevEnum> enumerator;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                enumerator.PutVoid())))
        return devices;
    ComPtr<IEnumMoniker> monikers;
    if (enumerator->CreateClassEnumerator(category, monikers.Put(), 0) != S_OK || !monikers) return devices;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Put(), nullptr) == S_OK) devices.push_back(moniker);
    return devices;
}

// A text property of the device ("FriendlyName", "CLSID"); empty when it has none.
inline std::wstring MonikerText(IMoniker* moniker, const wchar_t* property) {
    ComPtr<IPropertyBag> bag;
    if (!moniker || FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()))) return {};
    VARIANT value;
    VariantInit(&value);
    std::wstring text;
    if (SUCCEEDED(bag->Read(property, &value, nullptr)) && value.vt == VT_BSTR && value.bstrVal) text = value.bstrVal;
    VariantClear(&value);
    return text;
}

inline std::wstring FriendlyName(IMoniker* moniker) { return MonikerText(moniker, L"FriendlyName"); }

}  // namespace qv::win

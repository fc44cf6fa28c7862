/*
 * Answers the type-information part of IDispatch for one automation interface, chosen by the IID
 * given at construction. GetIDsOfNames goes through GetTypeInfo, which loads the type library on
 * first use and keeps the description in m_typeInfo. GetTypeInfoCount reports one description, so
 * index 0 is the only valid one.
 */
#include "filter/base/dispatch.h"

#include <oleauto.h>

namespace qv::ds {

namespace {
// The DirectShow automation type library (quartz), {56A868B0-0AD4-11CE-B03A-0020AF0BA770}.
const GUID kQuartzTypeLib = {0x56a868b0, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
}  // namespace

HRESULT TBaseDispatch::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT TBaseDispatch::GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo) {
    if (!typeInfo) return E_POINTER;
    *typeInfo = nullptr;
    if (index != 0) return TYPE_E_ELEMENTNOTFOUND;
    if (!m_typeInfo) {
        // The locale matters only to the call that fills the cache; a failed load leaves nothing
        // cached, so the next call tries again.
        win::ComPtr<ITypeLib> library;
        HRESULT hr = LoadRegTypeLib(kQuartzTypeLib, 1, 0, locale, library.Put());
        if (FAILED(hr)) return hr;
        hr = library->GetTypeInfoOfGuid(m_interface, m_typeInfo.Put());
        if (FAILED(hr)) return hr;
    }
    *typeInfo = win::ComPtr<ITypeInfo>(m_typeInfo).Detach();
    return S_OK;
}

HRESULT TBaseDispatch::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    win::ComPtr<ITypeInfo> typeInfo;
    const HRESULT hr = GetTypeInfo(0, locale, typeInfo.Put());
    if (FAILED(hr)) return hr;
    return typeInfo->GetIDsOfNames(names, count, ids);
}

}  // namespace qv::ds

// IDispatch answered from the type information of one automation interface
// in the platform's DirectShow type library.
#pragma once

#include <oaidl.h>

#include "platform/win/com_ptr.h"

namespace qv::ds {

class TBaseDispatch {
public:
    explicit TBaseDispatch(REFIID automationInterface) : m_interface(automationInterface) {}

    HRESULT GetTypeInfoCount(UINT* count);
    HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo);
    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids);

private:
    IID m_interface;
    win::ComPtr<ITypeInfo> m_typeInfo;
};

}  // namespace qv::ds

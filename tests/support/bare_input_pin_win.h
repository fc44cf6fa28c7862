// A downstream input pin for driving an output pin directly, without a
// graph: it accepts any connection and allocator, and, unlike a well-behaved
// pin, keeps no reference to the pin connected to it (it lives on the
// test's stack, longer than the filter). A test says what Receive does.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

namespace qv::test {

// Implements both interfaces an output pin talks to on its downstream peer, with fixed answers and
// no stored state. The output pin drives everything: it offers a type, settles the allocator, then
// delivers samples. Receive is left pure virtual, so a test must derive from this class to get an
// object.
class TBareInputPin : public IPin, public IMemInputPin {
public:
    virtual ~TBareInputPin() = default;

    // IUnknown is answered through the IPin base whichever interface is asked, since COM identity
    // needs one pointer per object and the two bases give different addresses. No reference is
    // counted here, because the counts below are constants.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IPin)
            *object = static_cast<IPin*>(this);
        else if (iid == IID_IMemInputPin)
            *object = static_cast<IMemInputPin*>(this);
        else
            *object = nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    // Never reaches 0, so a caller's last Release cannot destroy the object.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Disconnect() override { return S_OK; }
    // Still reports no peer after ReceiveConnection has succeeded. The out pointer is written
    // unchecked, so it must not be null.
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override { return *pin = nullptr, VFW_E_NOT_CONNECTED; }
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE*) override { return VFW_E_NOT_CONNECTED; }
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override {
        return *direction = PINDIR_INPUT, S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    // With no allocator offered here, the output pin has to bring its own and announce it through
    // NotifyAllocator.
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator**) override { return VFW_E_NO_ALLOCATOR; }
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator*, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample**, long, long*) override { return E_NOTIMPL; }
    // S_OK means Receive may block, so a test's override is free to wait.
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_OK; }
};

}  // namespace qv::test

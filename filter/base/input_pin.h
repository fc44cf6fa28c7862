// An input pin: accepts connections through the owner's media type check and
// receives samples through IMemInputPin, offering the platform's memory
// allocator when the upstream pin has none of its own.
#pragma once

#include "filter/base/filter.h"

namespace qv::ds {

class TBaseInputPin : public TBasePin, public IMemInputPin {
public:
    TBaseInputPin(TBaseFilter& filter, TCriticalSection& lock, const wchar_t* pinName);
    ~TBaseInputPin() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return TBasePin::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return TBasePin::Release(); }

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* mediaType) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mediaType) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    // IMemInputPin
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

    HRESULT Inactive() override;
    void BreakConnect() override;

    // Hooks of the owner: a sample that passed the pin's checks, the end of
    // the stream and the two halves of a flush.
    virtual HRESULT OnReceive(IMediaSample* sample) = 0;
    virtual HRESULT OnEndOfStream() { return S_OK; }
    virtual HRESULT OnBeginFlush() { return S_OK; }
    virtual HRESULT OnEndFlush() { return S_OK; }

    bool IsFlushing() const { return m_flushing; }

protected:
    win::ComPtr<IMemAllocator> m_allocator;
    bool m_readOnly = false;
    volatile bool m_flushing = false;
};

}  // namespace qv::ds

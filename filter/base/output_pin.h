// An output pin: connects by trying its own media types and then the
// receiver's, and negotiates the allocator (the downstream pin's, else the
// platform's memory allocator) through the owner's DecideBufferSize.
#pragma once

#include "filter/base/filter.h"

namespace qv::ds {

class TBaseOutputPin : public TBasePin {
public:
    TBaseOutputPin(TBaseFilter& filter, TCriticalSection& lock, const wchar_t* pinName);
    ~TBaseOutputPin() override;

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* mediaType) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mediaType) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    void BreakConnect() override;

    // Hook: ask `allocator` for buffers and check what it granted.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) = 0;
    // An empty sample of the negotiated allocator; waits while none is free.
    virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                      DWORD flags);

    HRESULT Deliver(IMediaSample* sample);
    HRESULT DeliverEndOfStream();

private:
    HRESULT AttemptConnection(IPin* receivePin, const AM_MEDIA_TYPE& mediaType);
    HRESULT TryTypesOf(IPin* owner, IPin* receivePin, const AM_MEDIA_TYPE* partial);
    HRESULT DecideAllocator(IMemInputPin* input);

    win::ComPtr<IMemInputPin> m_input;
    win::ComPtr<IMemAllocator> m_allocator;
};

}  // namespace qv::ds

/*
 * Connects an output pin to an input pin and then carries samples across. Connect picks candidate
 * types, AttemptConnection agrees on one with the receiver, and CompleteConnect with
 * DecideAllocator fills m_input and m_allocator. Active and Inactive commit and decommit that
 * allocator around streaming, during which GetDeliveryBuffer and Deliver use the two pointers.
 * BreakConnect drops both again.
 */
#include "filter/base/output_pin.h"

#include <uuids.h>
#include <vfwmsgs.h>

namespace qv::ds {

TBaseOutputPin::TBaseOutputPin(TBaseFilter& filter, TCriticalSection& lock, const wchar_t* pinName)
    : TBasePin(filter, lock, pinName, PINDIR_OUTPUT) {}

TBaseOutputPin::~TBaseOutputPin() = default;

HRESULT STDMETHODCALLTYPE TBaseOutputPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mediaType) {
    if (!receivePin) return E_POINTER;
    TAutoLock lock(m_lock);
    if (m_connected) return VFW_E_ALREADY_CONNECTED;
    if (m_filter.State() != State_Stopped) return VFW_E_NOT_STOPPED;
    if (mediaType && !IsReadableMediaType(*mediaType)) return VFW_E_TYPE_NOT_ACCEPTED;
    try {
        // A fully specified type gets a single attempt and its own error code. A partial or null
        // type instead acts as a filter over the types that both pins enumerate.
        if (mediaType && IsFullySpecified(*mediaType)) return AttemptConnection(receivePin, *mediaType);
        // Our own types first, then the receiver's.
        HRESULT hr = TryTypesOf(AsPin(), receivePin, mediaType);
        if (hr == S_OK) return S_OK;
        hr = TryTypesOf(receivePin, receivePin, mediaType);
        return hr == S_OK ? S_OK : VFW_E_NO_ACCEPTABLE_TYPES;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT TBaseOutputPin::TryTypesOf(IPin* owner, IPin* receivePin, const AM_MEDIA_TYPE* partial) {
    win::ComPtr<IEnumMediaTypes> types;
    if (FAILED(owner->EnumMediaTypes(types.Put())) || !types) return VFW_E_NO_ACCEPTABLE_TYPES;
    AM_MEDIA_TYPE* candidate = nullptr;
    ULONG fetched = 0;
    // Next hands over ownership of each candidate, so it is deleted in every pass, whether it was
    // tried, filtered out or accepted.
    while (types->Next(1, &candidate, &fetched) == S_OK && fetched == 1 && candidate) {
        HRESULT hr = VFW_E_TYPE_NOT_ACCEPTED;
        if (IsReadableMediaType(*candidate) && (!partial || MatchesPartialType(*candidate, *partial)))
            hr = AttemptConnection(receivePin, *candidate);
        DeleteMediaType(candidate);
        candidate = nullptr;
        if (hr == S_OK) return S_OK;
    }
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT TBaseOutputPin::AttemptConnection(IPin* receivePin, const AM_MEDIA_TYPE& mediaType) {
    HRESULT hr = CheckMediaType(&mediaType);
    // Only S_OK counts as acceptance. S_FALSE is a success code, so it is turned into a failure
    // here, or callers would take a refusal for a connection.
    if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    hr = receivePin->ReceiveConnection(AsPin(), &mediaType);
    if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    // The receiver has already accepted by now, so any failure from here on has to be undone on
    // both pins.
    hr = SetMediaType(&mediaType);
    if (SUCCEEDED(hr)) {
        m_connected.Assign(receivePin);
        hr = CompleteConnect(receivePin);
    }
    if (FAILED(hr)) {
        // This also runs when SetMediaType failed before an allocator was chosen, which is why
        // BreakConnect tests m_allocator for null.
        BreakConnect();
        m_connected.Reset();
        receivePin->Disconnect();
        return hr;
    }
    return S_OK;
}

HRESULT TBaseOutputPin::CompleteConnect(IPin* receivePin) {
    win::ComPtr<IMemInputPin> input;
    if (FAILED(receivePin->QueryInterface(IID_IMemInputPin, input.PutVoid())) || !input) return E_NOINTERFACE;
    const HRESULT hr = DecideAllocator(input.Get());
    if (FAILED(hr)) return hr;
    // The input is stored only once an allocator is agreed, so a failed negotiation leaves m_input
    // unset.
    m_input = std::move(input);
    return S_OK;
}

HRESULT TBaseOutputPin::DecideAllocator(IMemInputPin* input) {
    ALLOCATOR_PROPERTIES wanted{};
    // Stating requirements is optional for the receiver. A failure means no wishes, and the zeroed
    // structure discards anything half written.
    if (FAILED(input->GetAllocatorRequirements(&wanted))) wanted = ALLOCATOR_PROPERTIES{};
    // An alignment of 0 is not usable, while 1 means any address will do.
    if (wanted.cbAlign == 0) wanted.cbAlign = 1;

    win::ComPtr<IMemAllocator> allocator;
    if (SUCCEEDED(input->GetAllocator(allocator.Put())) && allocator) {
        // DecideBufferSize may change the properties through the pointer, so each attempt starts
        // from a fresh copy of the receiver's wishes.
        ALLOCATOR_PROPERTIES properties = wanted;
        // The buffers are settled before the receiver is told about the allocator. If either step
        // fails, the code below repeats both with the platform's own allocator.
        if (SUCCEEDED(DecideBufferSize(allocator.Get(), &properties)) &&
            SUCCEEDED(input->NotifyAllocator(allocator.Get(), FALSE))) {
            m_allocator = std::move(allocator);
            return S_OK;
        }
    }
    HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                  allocator.PutVoid());
    if (FAILED(hr)) return hr;
    ALLOCATOR_PROPERTIES properties = wanted;
    hr = DecideBufferSize(allocator.Get(), &properties);
    if (FAILED(hr)) return hr;
    hr = input->NotifyAllocator(allocator.Get(), FALSE);
    if (FAILED(hr)) return hr;
    m_allocator = std::move(allocator);
    return S_OK;
}

void TBaseOutputPin::BreakConnect() {
    if (m_allocator) m_allocator->Decommit();
    m_allocator.Reset();
    m_input.Reset();
}

// End of stream and flushes travel downstream into input pins, and a connection is started by the
// output pin, so these four calls are never expected here.
HRESULT STDMETHODCALLTYPE TBaseOutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }
HRESULT STDMETHODCALLTYPE TBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }
HRESULT STDMETHODCALLTYPE TBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }
HRESULT STDMETHODCALLTYPE TBaseOutputPin::EndFlush() { return E_UNEXPECTED; }

HRESULT TBaseOutputPin::Active() {
    TAutoLock lock(m_lock);
    // A memory allocator gives out buffers only while committed, so this must precede the first
    // GetDeliveryBuffer.
    return m_allocator ? m_allocator->Commit() : VFW_E_NO_ALLOCATOR;
}

HRESULT TBaseOutputPin::Inactive() {
    TAutoLock lock(m_lock);
    // Wakes a streaming thread that waits in GetBuffer.
    return m_allocator ? m_allocator->Decommit() : VFW_E_NO_ALLOCATOR;
}

HRESULT TBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    // The allocator lives until disconnection, which needs the filter stopped
    // and the streaming thread gone, so it is read without the state lock
    // (taking it here would deadlock against a Stop waiting for this thread).
    IMemAllocator* allocator = m_allocator.Get();
    if (!allocator) return VFW_E_NO_ALLOCATOR;
    return allocator->GetBuffer(sample, start, stop, flags);
}

HRESULT TBaseOutputPin::Deliver(IMediaSample* sample) {
    // Read without the state lock, like the allocator in GetDeliveryBuffer: BreakConnect resets
    // the two together.
    IMemInputPin* input = m_input.Get();
    return input ? input->Receive(sample) : VFW_E_NOT_CONNECTED;
}

HRESULT TBaseOutputPin::DeliverEndOfStream() {
    IPin* connected = m_connected.Get();
    return connected ? connected->EndOfStream() : VFW_E_NOT_CONNECTED;
}

}  // namespace qv::ds

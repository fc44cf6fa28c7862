/*
 * Implements the receiving end of a connection. ReceiveConnection checks and stores the media
 * type, the upstream pin settles an allocator through GetAllocator and NotifyAllocator, and
 * samples then pass from Receive to the owner's OnReceive. m_lock guards the connection, the
 * allocator and changes to the flushing flag, and is released before the owner's stream hooks run.
 */
#include "filter/base/input_pin.h"

#include <uuids.h>
#include <vfwmsgs.h>

namespace qv::ds {

TBaseInputPin::TBaseInputPin(TBaseFilter& filter, TCriticalSection& lock, const wchar_t* pinName)
    : TBasePin(filter, lock, pinName, PINDIR_INPUT) {}

TBaseInputPin::~TBaseInputPin() = default;

// IMemInputPin is the only addition; the rest, identity included, stays with the base pin.
HRESULT STDMETHODCALLTYPE TBaseInputPin::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IMemInputPin) {
        *object = static_cast<IMemInputPin*>(this);
        AddRef();
        return S_OK;
    }
    return TBasePin::QueryInterface(iid, object);
}

HRESULT STDMETHODCALLTYPE TBaseInputPin::Connect(IPin*, const AM_MEDIA_TYPE*) {
    // Connections are always made from the output side.
    return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE TBaseInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mediaType) {
    if (!connector || !mediaType) return E_POINTER;
    TAutoLock lock(m_lock);
    if (m_connected) return VFW_E_ALREADY_CONNECTED;
    if (m_filter.State() != State_Stopped) return VFW_E_NOT_STOPPED;
    // Starts as the wrong direction, so a connector that reports success without writing a value
    // is still refused.
    PIN_DIRECTION direction = PINDIR_INPUT;
    if (FAILED(connector->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    if (!IsReadableMediaType(*mediaType)) return VFW_E_TYPE_NOT_ACCEPTED;
    HRESULT hr = CheckMediaType(mediaType);
    // S_FALSE must become an error here, since a success code would tell the upstream pin that the
    // connection was made.
    if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    hr = SetMediaType(mediaType);
    if (FAILED(hr)) return hr;
    // Set before CompleteConnect so that the hook sees a connected pin; a failure there undoes it
    // in the same order as Disconnect.
    m_connected.Assign(connector);
    hr = CompleteConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        m_connected.Reset();
        return hr;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TBaseInputPin::EndOfStream() { return OnEndOfStream(); }

HRESULT STDMETHODCALLTYPE TBaseInputPin::BeginFlush() {
    {
        TAutoLock lock(m_lock);
        // Set before the owner is told, so samples arriving during OnBeginFlush are already turned
        // away.
        m_flushing = true;
    }
    return OnBeginFlush();
}

HRESULT STDMETHODCALLTYPE TBaseInputPin::EndFlush() {
    {
        TAutoLock lock(m_lock);
        m_flushing = false;
    }
    return OnEndFlush();
}

HRESULT STDMETHODCALLTYPE TBaseInputPin::GetAllocator(IMemAllocator** allocator) {
    if (!allocator) return E_POINTER;
    *allocator = nullptr;
    TAutoLock lock(m_lock);
    // The allocator is created on first request and then shared by later calls, until
    // NotifyAllocator replaces it or BreakConnect drops it.
    if (!m_allocator) {
        const HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                            m_allocator.PutVoid());
        if (FAILED(hr)) return hr;
    }
    *allocator = win::ComPtr<IMemAllocator>(m_allocator).Detach();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
    if (!allocator) return E_POINTER;
    TAutoLock lock(m_lock);
    // The upstream pin's choice replaces any allocator offered earlier, and is the one Inactive
    // will decommit.
    m_allocator.Assign(allocator);
    m_readOnly = readOnly != FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE TBaseInputPin::Receive(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    {
        TAutoLock lock(m_lock);
        if (!m_connected) return VFW_E_NOT_CONNECTED;
        // S_FALSE tells the upstream pin to stop sending without treating the flush as an error.
        if (m_flushing) return S_FALSE;
        if (m_filter.State() == State_Stopped) return VFW_E_WRONG_STATE;
        // A type change travels with the sample; it must pass the same check as a connection.
        AM_MEDIA_TYPE* changed = nullptr;
        if (sample->GetMediaType(&changed) == S_OK && changed) {
            HRESULT hr = IsReadableMediaType(*changed) ? CheckMediaType(changed) : VFW_E_TYPE_NOT_ACCEPTED;
            if (hr == S_OK) hr = SetMediaType(changed);
            // GetMediaType on the sample gave us an allocated copy, so it is freed whether or not
            // it was accepted. SetMediaType must therefore keep its own copy.
            DeleteMediaType(changed);
            if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
        }
    }
    // Called without m_lock, so BeginFlush can still set the flag while the owner is busy or
    // blocked in a sample.
    return OnReceive(sample);
}

HRESULT STDMETHODCALLTYPE TBaseInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
    if (!samples || !processed) return E_POINTER;
    *processed = 0;
    HRESULT hr = S_OK;
    while (*processed < count) {
        // Only samples answered with S_OK are counted. If the third of four returns S_FALSE,
        // processed is 2 and the result is S_FALSE; a count of zero gives S_OK.
        hr = Receive(samples[*processed]);
        if (hr != S_OK) break;
        ++*processed;
    }
    return hr;
}

// S_OK means yes: OnReceive may hold up the calling thread.
HRESULT STDMETHODCALLTYPE TBaseInputPin::ReceiveCanBlock() { return S_OK; }

HRESULT TBaseInputPin::Inactive() {
    TAutoLock lock(m_lock);
    // A flush cut short by stopping must not make Receive turn samples away in the next run.
    m_flushing = false;
    // Releases an upstream thread waiting for a buffer of ours.
    return m_allocator ? m_allocator->Decommit() : S_OK;
}

// Dropping the allocator lets the next connection negotiate its own.
void TBaseInputPin::BreakConnect() {
    m_allocator.Reset();
    m_readOnly = false;
}

}  // namespace qv::ds

/*
 * Keeps a source filter's list of pins and runs one streaming thread per pin. A stream adds itself
 * to the filter on construction and removes itself on destruction. Active commits the allocator
 * and starts the thread, which loops over GetDeliveryBuffer, FillBuffer and Deliver. StopStreaming
 * signals m_stop, decommits and waits for the thread to end.
 */
#include "filter/base/source.h"

#include <evcode.h>
#include <vfwmsgs.h>

#include <algorithm>

namespace qv::ds {

TSourceFilter::TSourceFilter(const wchar_t* objectName, IUnknown* outer, REFCLSID classId)
    : TBaseFilter(objectName, outer, m_sourceLock, classId) {}

TSourceFilter::~TSourceFilter() = default;

int TSourceFilter::GetPinCount() {
    TAutoLock lock(m_stateLock);
    return static_cast<int>(m_pins.size());
}

TBasePin* TSourceFilter::GetPin(int index) {
    TAutoLock lock(m_stateLock);
    if (index < 0 || index >= static_cast<int>(m_pins.size())) return nullptr;
    return m_pins[static_cast<size_t>(index)];
}

void TSourceFilter::AddPin(TSourceStream* pin) {
    TAutoLock lock(m_stateLock);
    m_pins.push_back(pin);
}

void TSourceFilter::RemovePin(TSourceStream* pin) {
    TAutoLock lock(m_stateLock);
    // A pin that is not in the list changes nothing, as when AddPin failed in the stream's
    // constructor.
    m_pins.erase(std::remove(m_pins.begin(), m_pins.end(), pin), m_pins.end());
}

// ---------------------------------------------------------------------------

TSourceStream::TSourceStream(const wchar_t* objectName, HRESULT* hr, TSourceFilter& filter, const wchar_t* pinName)
    : TBaseOutputPin(filter, filter.StateLock(), pinName),
      m_source(filter),
      m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    (void)objectName;
    try {
        m_source.AddPin(this);
        if (hr && !m_stop) *hr = E_OUTOFMEMORY;
    } catch (...) {
        if (hr) *hr = E_OUTOFMEMORY;
    }
}

TSourceStream::~TSourceStream() {
    StopStreaming();
    m_source.RemovePin(this);
}

HRESULT TSourceStream::Active() {
    TAutoLock lock(m_lock);
    // A second call while the thread runs keeps that thread.
    if (m_thread) return S_OK;
    HRESULT hr = TBaseOutputPin::Active();
    if (FAILED(hr)) return hr;
    if (!m_stop) return E_OUTOFMEMORY;
    // The event is manual reset and still set from the last stop. It must be cleared before the
    // thread starts, or the loop would end at once.
    ResetEvent(m_stop.Get());
    m_thread.Reset(CreateThread(nullptr, 0, &TSourceStream::ThreadEntry, this, 0, nullptr));
    if (!m_thread) {
        TBaseOutputPin::Inactive();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT TSourceStream::Inactive() {
    TAutoLock lock(m_lock);
    return StopStreaming();
}

HRESULT TSourceStream::StopStreaming() {
    // Set before the decommit, so a thread woken from GetBuffer finds the stop request instead of
    // retrying.
    if (m_stop) SetEvent(m_stop.Get());
    // Decommitting first wakes the thread if it waits for a buffer.
    const HRESULT hr = TBaseOutputPin::Inactive();
    if (m_thread) {
        // Inactive calls this with m_lock held, so a hook on the streaming thread that waits for
        // that lock would never let the stop finish.
        WaitForSingleObject(m_thread.Get(), INFINITE);
        m_thread.Reset();
    }
    return hr;
}

DWORD WINAPI TSourceStream::ThreadEntry(void* parameter) {
    auto* stream = static_cast<TSourceStream*>(parameter);
    try {
        if (SUCCEEDED(stream->OnThreadCreate())) stream->StreamingLoop();
        // Also runs after OnThreadCreate failed, so the hook must cope with a partial setup.
        stream->OnThreadDestroy();
    } catch (...) {
        // Nothing may leave a thread entry; the stream simply ends.
    }
    return 0;
}

void TSourceStream::StreamingLoop() {
    while (!StopRequested()) {
        win::ComPtr<IMediaSample> sample;
        HRESULT hr = GetDeliveryBuffer(sample.Put(), nullptr, nullptr, 0);
        if (FAILED(hr) || !sample) {
            // No buffer yet (or the pin declined one): try again shortly.
            WaitForSingleObject(m_stop.Get(), RetryDelayMs());
            continue;
        }
        hr = FillBuffer(sample.Get());
        // kSkipSample is a success code other than S_OK, so without this test it would end the
        // stream below.
        if (hr == kSkipSample) continue;
        if (hr == S_OK) {
            hr = Deliver(sample.Get());
            if (SUCCEEDED(hr)) continue;
            // Downstream refuses samples: nothing more to do until the stop.
            break;
        }
        // Gives the unused buffer back to the allocator before downstream is told of the end.
        sample.Reset();
        if (FAILED(hr)) m_filter.NotifyEvent(EC_ERRORABORT, hr, 0);
        DeliverEndOfStream();
        break;
    }
    // The thread stays until the stop, so OnThreadDestroy does not run early on a stream that has
    // ended by itself.
    WaitForSingleObject(m_stop.Get(), INFINITE);
}

}  // namespace qv::ds

/*
 * Samples are held inside ReceiveSample, on the thread that delivers them, while Stop, Pause, Run
 * and the flush calls change state under the state lock and set m_wake so that the loop looks
 * again. The input pin forwards its media type, activation and streaming calls to the renderer.
 * m_stateComplete signals the other way, telling GetState that a pause has its sample or needs
 * none. ReceiveSample takes the receive lock first and the state lock inside it, so Stop and
 * BeginFlush must let go of the state lock before they wait for the receive lock.
 */
#include "filter/base/video_renderer.h"

#include <evcode.h>
#include <vfwmsgs.h>

#include <algorithm>

namespace qv::ds {

namespace {

// A sample this late is dropped, unless the one before was dropped too:
// a slow machine still shows every other frame.
constexpr REFERENCE_TIME kDropLateness = 1'000'000;  // 100 ms
// Longest single wait for a due time, so a changed clock is noticed.
constexpr REFERENCE_TIME kMaxWaitSlice = 500'000;     // 50 ms

}  // namespace

// Holds a plain reference to the renderer, which owns the pin through m_pin, so the pin does not
// outlive what it points to.
class TBaseVideoRenderer::TRendererInputPin final : public TBaseInputPin {
public:
    TRendererInputPin(TBaseVideoRenderer& renderer, TCriticalSection& lock)
        : TBaseInputPin(renderer, lock, L"In"), m_renderer(renderer) {}

    HRESULT CheckMediaType(const AM_MEDIA_TYPE* mediaType) override { return m_renderer.CheckMediaType(mediaType); }
    HRESULT SetMediaType(const AM_MEDIA_TYPE* mediaType) override {
        // The renderer's hook goes first: a type it refuses never reaches the base pin.
        HRESULT hr = m_renderer.SetMediaType(mediaType);
        if (SUCCEEDED(hr)) hr = TBaseInputPin::SetMediaType(mediaType);
        return hr;
    }
    HRESULT Active() override { return m_renderer.Active(); }
    HRESULT Inactive() override { return m_renderer.Inactive(); }
    // Lets TBaseVideoRenderer::Inactive reach the base pin's work. Calling Inactive on the pin
    // from there would come straight back to the renderer and recurse without end.
    HRESULT BaseInactive() { return TBaseInputPin::Inactive(); }
    HRESULT OnReceive(IMediaSample* sample) override { return m_renderer.ReceiveSample(sample); }
    HRESULT OnEndOfStream() override { return m_renderer.EndOfStream(); }
    HRESULT OnBeginFlush() override { return m_renderer.BeginFlush(); }
    HRESULT OnEndFlush() override { return m_renderer.EndFlush(); }

    // A quality sink that was set takes precedence over the connected pin. The result may be
    // empty, which SendQuality checks for.
    win::ComPtr<IQualityControl> QualityTarget() {
        TAutoLock lock(m_lock);
        if (m_qualitySink) return win::ComPtr<IQualityControl>::Share(m_qualitySink);
        return m_connected.As<IQualityControl>(IID_IQualityControl);
    }

private:
    TBaseVideoRenderer& m_renderer;
};

// m_stateComplete starts signalled because a stopped filter has no transition to wait for; m_wake
// starts unsignalled. The result in hr is written only when an event could not be made, so an
// earlier failure code is otherwise kept.
TBaseVideoRenderer::TBaseVideoRenderer(REFCLSID classId, const wchar_t* objectName, IUnknown* outer, HRESULT* hr)
    : TBaseFilter(objectName, outer, m_rendererLock, classId),
      m_wake(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_stateComplete(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {
    m_pin = std::make_unique<TRendererInputPin>(*this, m_rendererLock);
    m_seeking = std::make_unique<TSeekingPassThru>(Owner(), *m_pin);
    if (hr && (!m_wake || !m_stateComplete)) *hr = E_OUTOFMEMORY;
}

TBaseVideoRenderer::~TBaseVideoRenderer() = default;

HRESULT STDMETHODCALLTYPE TBaseVideoRenderer::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    // Seeking is answered by the separate pass-through object, which works through the input pin;
    // other interfaces go to the base filter.
    if (iid == IID_IMediaSeeking) return GetInterface(m_seeking.get(), object);
    return TBaseFilter::NonDelegatingQueryInterface(iid, object);
}

TBasePin* TBaseVideoRenderer::GetPin(int index) { return index == 0 ? m_pin.get() : nullptr; }

HRESULT TBaseVideoRenderer::SetMediaType(const AM_MEDIA_TYPE*) { return S_OK; }

HRESULT TBaseVideoRenderer::Active() { return S_OK; }

HRESULT TBaseVideoRenderer::Inactive() { return m_pin->BaseInactive(); }

HRESULT STDMETHODCALLTYPE TBaseVideoRenderer::Stop() {
    {
        TAutoLock lock(m_stateLock);
        // Set before the base filter stops, so that a held sample wakes, sees the flag and returns
        // VFW_E_WRONG_STATE. Without it the wait for the receive lock below could last as long as
        // the sample is held.
        m_stopped = true;
        SetEvent(m_wake.Get());
        SetEvent(m_stateComplete.Get());
    }
    // Waits until the streaming thread has left the renderer, so that no
    // sample is rendered after the pin went inactive.
    { TAutoLock receive(m_receiveLock); }
    TAutoLock lock(m_stateLock);
    const HRESULT hr = TBaseFilter::Stop();
    // ReceiveSample writes m_droppedLast under the receive lock alone. It can be reset here
    // because m_stopped now turns a new sample away before it gets that far.
    m_firstSampleDone = false;
    m_firstSamplePending = false;
    m_endOfStream = false;
    m_completeSent = false;
    m_droppedLast = false;
    return hr;
}

// Returns S_FALSE while the first sample is still awaited. An unconnected pin, or a stream that
// has already ended, will bring none, so the pause is then complete at once. Pausing again while
// paused keeps the flags and reports the same way.
HRESULT STDMETHODCALLTYPE TBaseVideoRenderer::Pause() {
    TAutoLock lock(m_stateLock);
    const FILTER_STATE previous = m_state;
    const HRESULT hr = TBaseFilter::Pause();
    if (FAILED(hr)) return hr;
    if (previous == State_Stopped) {
        m_stopped = false;
        m_endOfStream = false;
        m_completeSent = false;
    }
    if (previous != State_Paused) {
        // Every pause shows the sample that arrives in it, also one that
        // follows a run; but only a pause from stopped has to wait for it.
        m_firstSamplePending = true;
        if (previous == State_Stopped) m_firstSampleDone = false;
        if (m_pin->IsConnected() && !m_endOfStream && !m_firstSampleDone)
            ResetEvent(m_stateComplete.Get());
        else
            SetEvent(m_stateComplete.Get());
    }
    // A sample waiting for its due time must notice the pause and go on to be held as a paused
    // one.
    SetEvent(m_wake.Get());
    const bool waiting = m_pin->IsConnected() && !m_firstSampleDone && !m_endOfStream;
    return waiting ? S_FALSE : S_OK;
}

HRESULT STDMETHODCALLTYPE TBaseVideoRenderer::Run(REFERENCE_TIME start) {
    bool sendComplete = false;
    HRESULT hr;
    {
        TAutoLock lock(m_stateLock);
        hr = TBaseFilter::Run(start);
        if (FAILED(hr)) return hr;
        m_firstSampleDone = true;
        m_firstSamplePending = false;
        SetEvent(m_stateComplete.Get());
        SetEvent(m_wake.Get());
        // An end of stream that came during the pause is reported now. Setting m_completeSent
        // under the lock keeps EndOfStream from sending a second EC_COMPLETE; the notification
        // itself goes out after the lock is released.
        if (m_endOfStream && !m_completeSent) sendComplete = m_completeSent = true;
    }
    if (sendComplete) NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(AsBaseFilter()));
    return hr;
}

HRESULT STDMETHODCALLTYPE TBaseVideoRenderer::GetState(DWORD timeoutMs, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    bool waiting;
    {
        TAutoLock lock(m_stateLock);
        *state = m_state;
        waiting = m_state == State_Paused && m_pin->IsConnected() && !m_firstSampleDone && !m_endOfStream;
    }
    if (!waiting) return S_OK;
    // The wait runs without the state lock, which ReceiveSample needs to record the first sample.
    // The event is also set by Stop, Run and EndOfStream, and the wait may time out, so the
    // condition is worked out afresh afterwards.
    WaitForSingleObject(m_stateComplete.Get(), timeoutMs);
    TAutoLock lock(m_stateLock);
    *state = m_state;
    waiting = m_state == State_Paused && m_pin->IsConnected() && !m_firstSampleDone && !m_endOfStream;
    return waiting ? VFW_S_STATE_INTERMEDIATE : S_OK;
}

// Blocks the delivering thread until the sample is rendered, dropped or refused. Each turn of the
// loop takes a new snapshot of state, clock and start time, since they may change during a wait.
HRESULT TBaseVideoRenderer::ReceiveSample(IMediaSample* sample) {
    TAutoLock receive(m_receiveLock);
    REFERENCE_TIME sampleStart = 0;
    REFERENCE_TIME sampleStop = 0;
    const HRESULT timeResult = sample->GetTime(&sampleStart, &sampleStop);
    const bool hasTime = timeResult == S_OK || timeResult == VFW_S_NO_STOP_TIME;

    for (;;) {
        FILTER_STATE state;
        win::ComPtr<IReferenceClock> clock;
        REFERENCE_TIME base;
        bool first = false;
        {
            TAutoLock lock(m_stateLock);
            // Reset under the lock and before the state is read: a change made after this snapshot
            // sets the event again, so the waits below return at once instead of missing it.
            ResetEvent(m_wake.Get());
            if (m_stopped) return VFW_E_WRONG_STATE;
            if (m_pin->IsFlushing()) return S_FALSE;
            if (m_endOfStream) return VFW_E_SAMPLE_REJECTED_EOS;
            state = m_state;
            clock = m_clock;
            base = m_start;
            first = state == State_Paused && m_firstSamplePending;
        }

        if (state == State_Paused) {
            if (first) {
                OnReceiveFirstSample(sample);
                TAutoLock lock(m_stateLock);
                m_firstSamplePending = false;
                m_firstSampleDone = true;
                SetEvent(m_stateComplete.Get());
            }
            // Held until the graph runs, stops or flushes.
            WaitForSingleObject(m_wake.Get(), INFINITE);
            // The same sample goes round again: once the graph runs, the one shown during the
            // pause is also timed and rendered as a normal sample.
            continue;
        }

        REFERENCE_TIME now = 0;
        // Without a time stamp, a clock or a readable clock time there is nothing to wait for, and
        // the sample is rendered at once.
        if (hasTime && clock && SUCCEEDED(clock->GetTime(&now))) {
            const REFERENCE_TIME due = base + sampleStart;
            if (now < due) {
                const REFERENCE_TIME slice = std::min(due - now, kMaxWaitSlice);
                // Converts 100-ns units to milliseconds, with one added so that a remainder below
                // 1 ms does not become a zero wait and a busy loop. With 30'000 units left the
                // wait is 4 ms; a full slice of 500'000 gives 51 ms.
                WaitForSingleObject(m_wake.Get(), static_cast<DWORD>(slice / 10'000 + 1));
                continue;
            }
            const REFERENCE_TIME late = now - due;
            // With every sample 120 ms late, the first is dropped and sets the flag, the second is
            // rendered and clears it, the third is dropped again. Exactly 100 ms late is still
            // rendered.
            if (late > kDropLateness && !m_droppedLast) {
                m_droppedLast = true;
                SendQuality(late, sampleStart);
                return S_OK;
            }
        }
        m_droppedLast = false;
        return DoRenderSample(sample);
    }
}

// Runs on the streaming thread with the receive lock held but not the state lock. TimeStamp is the
// sample's own stream time, without the start time of the run.
void TBaseVideoRenderer::SendQuality(REFERENCE_TIME late, REFERENCE_TIME sampleStart) {
    win::ComPtr<IQualityControl> target = m_pin->QualityTarget();
    if (!target) return;
    Quality quality{};
    quality.Type = Famine;
    quality.Proportion = 500;  // asks upstream for about half the rate
    quality.Late = late;
    quality.TimeStamp = sampleStart;
    target->Notify(AsBaseFilter(), quality);
}

HRESULT TBaseVideoRenderer::EndOfStream() {
    bool sendComplete = false;
    {
        TAutoLock lock(m_stateLock);
        if (m_stopped) return S_OK;
        if (m_pin->IsFlushing()) return S_FALSE;
        m_endOfStream = true;
        // A pause still waiting for its first sample ends here, since no more will come.
        // EC_COMPLETE itself waits for Run unless the graph is already running.
        SetEvent(m_stateComplete.Get());
        if (m_state == State_Running && !m_completeSent) sendComplete = m_completeSent = true;
    }
    if (sendComplete) NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(AsBaseFilter()));
    return S_OK;
}

// The held sample wakes and leaves through the IsFlushing check in ReceiveSample, so the pin has
// to report flushing by the time this is called.
HRESULT TBaseVideoRenderer::BeginFlush() {
    {
        TAutoLock lock(m_stateLock);
        m_endOfStream = false;
        m_completeSent = false;
        SetEvent(m_wake.Get());
    }
    // A held sample leaves the renderer before the flush counts as begun.
    TAutoLock receive(m_receiveLock);
    return S_OK;
}

HRESULT TBaseVideoRenderer::EndFlush() {
    TAutoLock lock(m_stateLock);
    if (m_state == State_Paused) {
        // After a seek the pause waits for the first sample of the new position.
        m_firstSampleDone = false;
        m_firstSamplePending = true;
        ResetEvent(m_stateComplete.Get());
    }
    m_droppedLast = false;
    return S_OK;
}

}  // namespace qv::ds

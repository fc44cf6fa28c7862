// The base video renderer: one input pin, samples rendered when their start
// time comes on the graph's reference clock, the first sample of a pause
// rendered at once, end of stream reported to the graph as EC_COMPLETE.
// A concrete renderer fills in the media type check and DoRenderSample.
#pragma once

#include <memory>

#include "filter/base/input_pin.h"
#include "filter/base/seeking_pass_through.h"
#include "platform/win/unique_handle.h"

namespace qv::ds {

class TBaseVideoRenderer : public TBaseFilter {
public:
    TBaseVideoRenderer(REFCLSID classId, const wchar_t* objectName, IUnknown* outer, HRESULT* hr);
    ~TBaseVideoRenderer() override;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    // Paused without a first sample (and without the end of the stream) is
    // an unfinished transition: VFW_S_STATE_INTERMEDIATE after the wait.
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;

    int GetPinCount() override { return 1; }
    TBasePin* GetPin(int index) override;

    // Hooks of a concrete renderer.
    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* mediaType) = 0;
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* mediaType);
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
    // The first sample of a pause; nothing by default.
    virtual void OnReceiveFirstSample(IMediaSample*) {}
    // The input pin becomes active (the filter leaves the stopped state) or inactive.
    virtual HRESULT Active();
    virtual HRESULT Inactive();

private:
    class TRendererInputPin;
    friend class TRendererInputPin;

    HRESULT ReceiveSample(IMediaSample* sample);
    HRESULT EndOfStream();
    HRESULT BeginFlush();
    HRESULT EndFlush();
    void SendQuality(REFERENCE_TIME late, REFERENCE_TIME sampleStart);
    void SendCompleteIfDue();

    TCriticalSection m_rendererLock;  // the filter's state lock
    TCriticalSection m_receiveLock;   // held while a sample is in the renderer
    std::unique_ptr<TRendererInputPin> m_pin;
    std::unique_ptr<TSeekingPassThru> m_seeking;
    win::UniqueHandle m_wake;           // manual reset: state, flush or stop changed
    win::UniqueHandle m_stateComplete;  // manual reset: the pause has its sample
    bool m_stopped = true;              // stopping or stopped: samples are refused
    bool m_firstSampleDone = false;     // the pause from stopped has its sample
    bool m_firstSamplePending = false;  // the next paused sample goes to OnReceiveFirstSample
    bool m_endOfStream = false;
    bool m_completeSent = false;
    bool m_droppedLast = false;
};

}  // namespace qv::ds

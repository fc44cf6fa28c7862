// The virtual camera "Quorvelline": a source filter with one video output pin
// that every client program opens in its own process. The pin offers nine
// sizes, each in 24-bit RGB, I420 and YUY2, lets the client choose one through
// IAMStreamConfig, and streams the newest frame of the frame channel, fitted,
// greyed and labelled as the controller's settings ask, at the client's frame
// rate.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <amvideo.h>

#include <cstdint>
#include <memory>

#include "filter/base/source.h"
#include "filter/base/system_clock.h"
#include "filter/camera_formats.h"
#include "filter/camera_frames.h"
#include "filter/camera_schedule.h"

namespace qv {

// The camera's pin as the filter mapper registers it, and the camera as the
// module makes and registers it.
extern const REGFILTERPINS kMemoryCameraPins[1];
extern const ds::TFilterTemplate kMemoryCameraTemplate;

class MemoryCameraSource;

class MemoryCameraPin final : public ds::TSourceStream, public IAMStreamConfig, public IKsPropertySet {
public:
    MemoryCameraPin(HRESULT* hr, MemoryCameraSource& filter);
    ~MemoryCameraPin() override;

    // IUnknown: the pin counts references on its filter.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ds::TSourceStream::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return ds::TSourceStream::Release(); }

    // IPin / IQualityControl
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* mediaType) override;
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override;

    // Base hooks
    HRESULT Inactive() override;
    HRESULT RunAt(REFERENCE_TIME start) override;
    HRESULT PauseFromRun() override;
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* mediaType) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* mediaType) override;
    HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mediaType) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    void BreakConnect() override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
    HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                              DWORD flags) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadDestroy() override;
    DWORD RetryDelayMs() override;

    // IAMStreamConfig
    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** pmt) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE** pmt, BYTE* caps) override;

    // IKsPropertySet
    HRESULT STDMETHODCALLTYPE Set(REFGUID propSet, DWORD propId, void* instanceData, DWORD instanceLength,
                                  void* propData, DWORD dataLength) override;
    HRESULT STDMETHODCALLTYPE Get(REFGUID propSet, DWORD propId, void* instanceData, DWORD instanceLength,
                                  void* propData, DWORD dataLength, DWORD* returned) override;
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID propSet, DWORD propId, DWORD* typeSupport) override;

    MemoryCameraSource* m_pParent = nullptr;
    int32_t FFrameNumber = 0;  // frames delivered in this run

private:
    // The current format as the streaming thread uses it for one frame.
    struct StreamFormat {
        VIDEOINFOHEADER info{};
        SampleLayout layout = SampleLayout::Bgr24;
        bool chosen = false;  // set by SetFormat: the only type the pin offers and takes
    };
    StreamFormat CurrentFormat();
    // Makes `mediaType` current; `chosen` as SetFormat left it.
    void ReplaceType(AM_MEDIA_TYPE& mediaType, bool chosen);
    // Connects the pin again to the peer it had, through the graph when it
    // is in one, with `mediaType` (null: the pin's own types).
    HRESULT ConnectAgain(IPin* peer, const AM_MEDIA_TYPE* mediaType);

    // The pin's locks, always taken in this order and never the other way:
    //   1. the filter's state lock (m_lock): connection, media type
    //      enumeration, buffer negotiation, and the state changes, which hold
    //      it while they wait for the streaming thread to end;
    //   2. FSharedState, held by the streaming thread for a whole frame;
    //   3. m_formatLock, around the current media type and whether the pin is
    //      connected with it: the streaming thread reads the type per frame,
    //      and format queries (ConnectionMediaType, GetFormat,
    //      GetStreamCaps) are answered under it alone, so that a downstream
    //      filter or a host's sample callback may ask while a frame is
    //      delivered and a stop waits for that delivery. Nothing else is
    //      taken while it is held.
    // The streaming thread never takes the state lock, so a state change can
    // always wait for it.
    //
    // What may change the current type, and when: a connection
    // (SetMediaType), which needs the filter stopped; SetFormat, which on a
    // connected pin needs the filter stopped too (VFW_E_NOT_STOPPED) and
    // reconnects, and on a pin without a connection (which does not stream)
    // is taken at any time for the next connection. So while frames are
    // made, the type they are made in stays the connection's. Every type
    // passes AcceptedFormat first, whichever way it comes.
    ds::TCriticalSection FSharedState;
    ds::TCriticalSection m_formatLock;
    bool m_chosen = false;        // under m_formatLock: see StreamFormat::chosen
    bool m_connectedType = false;  // under m_formatLock: the current type is a connection's

    CameraFrames m_frames;
    CameraSchedule m_schedule;
};

class MemoryCameraSource final : public ds::TSourceFilter, public IAMFilterMiscFlags {
public:
    // What the class factory calls.
    static ds::TUnknown* CreateFromFactory(const ds::TFilterTemplate& factory, IUnknown* controller, HRESULT* hr);

    MemoryCameraSource(const wchar_t* objName, IUnknown* unk, HRESULT* hr);
    ~MemoryCameraSource() override;

    QV_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IAMFilterMiscFlags
    ULONG STDMETHODCALLTYPE GetMiscFlags() override;

    // The graph the filter was added to (with a reference), or null.
    HRESULT GetGraph(IFilterGraph** graph);

    const ds::TFilterTemplate* SetupTemplate() const override { return &kMemoryCameraTemplate; }

    ds::TSystemClock& ReferenceClock() { return *FReferenceClock; }
    MemoryCameraPin* Pin() { return FPin.get(); }

private:
    struct ClockRelease {
        void operator()(ds::TSystemClock* clock) const { clock->NonDelegatingRelease(); }
    };
    std::unique_ptr<ds::TSystemClock, ClockRelease> FReferenceClock;
    std::unique_ptr<MemoryCameraPin> FPin;
};

}  // namespace qv

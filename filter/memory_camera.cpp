#include "filter/memory_camera.h"

#include <ks.h>
#include <ksmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "filter/base/trace.h"
#include "filter/class_ids.h"

namespace qv {

namespace {

constexpr wchar_t kPinName[] = L"Virtual";
constexpr wchar_t kPinObjectName[] = L"Quorvelline";
constexpr ULONG kPinCategoryBytes = sizeof(GUID);
constexpr long kBufferCount = 2;

#ifndef E_PROP_SET_UNSUPPORTED
constexpr HRESULT E_PROP_SET_UNSUPPORTED = static_cast<HRESULT>(0x80070492);
#endif
#ifndef E_PROP_ID_UNSUPPORTED
constexpr HRESULT E_PROP_ID_UNSUPPORTED = static_cast<HRESULT>(0x80070490);
#endif

const REGPINTYPES kCameraPinTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_NULL}};

}  // namespace

const REGFILTERPINS kMemoryCameraPins[1] = {
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kCameraPinTypes},
};

constinit const ds::TFilterTemplate kMemoryCameraTemplate = {
    kCameraFilterName, &CLSID_QuorvellineCamera, &MemoryCameraSource::CreateFromFactory,
    &CLSID_VideoInputDeviceCategory, MERIT_DO_NOT_USE, 1, kMemoryCameraPins};

// ---------------------------------------------------------------------------
// The filter

ds::TUnknown* MemoryCameraSource::CreateFromFactory(const ds::TFilterTemplate& factory, IUnknown* controller,
                                                    HRESULT* hr) {
    ds::Trace("MemoryCameraSource.CreateFromFactory");
    return new (std::nothrow) MemoryCameraSource(factory.name, controller, hr);
}

MemoryCameraSource::MemoryCameraSource(const wchar_t* objName, IUnknown* unk, HRESULT* hr)
    : ds::TSourceFilter(objName, unk, CLSID_QuorvellineCamera) {
    ds::Trace("MemoryCameraSource.Create");
    HRESULT result = S_OK;
    auto* clock = new (std::nothrow) ds::TSystemClock(L"Quorvelline clock", nullptr, &result);
    if (clock) {
        clock->NonDelegatingAddRef();
        FReferenceClock.reset(clock);
    }
    FPin.reset(new (std::nothrow) MemoryCameraPin(&result, *this));
    if (FPin && result == S_OK) FPin->m_pParent = this;
    if (!FPin || !FReferenceClock) result = E_OUTOFMEMORY;
    if (hr) *hr = result;
}

MemoryCameraSource::~MemoryCameraSource() {
    ds::Trace("MemoryCameraSource.Destroy");
    FPin.reset();
    FReferenceClock.reset();
}

HRESULT STDMETHODCALLTYPE MemoryCameraSource::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    ds::Trace("NonDelegatingQueryInterface: ", iid);
    if ((iid == IID_IAMStreamConfig || iid == IID_IKsPropertySet) && FPin) return FPin->QueryInterface(iid, object);
    if (iid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), object);
    return ds::TSourceFilter::NonDelegatingQueryInterface(iid, object);
}

ULONG STDMETHODCALLTYPE MemoryCameraSource::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

HRESULT MemoryCameraSource::GetGraph(IFilterGraph** graph) {
    ds::Trace("MemoryCameraSource.GetGraph");
    if (!graph) return E_POINTER;
    ds::TAutoLock lock(StateLock());
    *graph = Graph();
    if (*graph) (*graph)->AddRef();
    ds::Trace("MemoryCameraSource.GetGraph End");
    return *graph ? S_OK : E_FAIL;
}

// ---------------------------------------------------------------------------
// The pin: format side

MemoryCameraPin::MemoryCameraPin(HRESULT* hr, MemoryCameraSource& filter)
    : ds::TSourceStream(kPinObjectName, hr, filter, kPinName) {
    ds::Trace("MemoryCameraPin.Create");
    // The base's own failures leave a pin that simply cannot stream.
    if (hr) *hr = S_OK;
    FFrameNumber = 0;
    AM_MEDIA_TYPE initial{};
    if (MakeOfferedType(initial, 0, kDefaultFrameDuration)) m_mediaType.Take(initial);
}

MemoryCameraPin::~MemoryCameraPin() {
    ds::Trace("MemoryCameraPin.Destroy");
    // A filter released while it runs still has its streaming thread, which
    // works on this pin's members: it ends before they go.
    StopStreaming();
}

HRESULT STDMETHODCALLTYPE MemoryCameraPin::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IAMStreamConfig) {
        *object = static_cast<IAMStreamConfig*>(this);
    } else if (iid == IID_IKsPropertySet) {
        *object = static_cast<IKsPropertySet*>(this);
    } else {
        return ds::TSourceStream::QueryInterface(iid, object);
    }
    AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE MemoryCameraPin::ConnectionMediaType(AM_MEDIA_TYPE* mediaType) {
    if (!mediaType) return E_POINTER;
    ds::TAutoLock lock(m_formatLock);
    *mediaType = AM_MEDIA_TYPE{};
    if (!m_connectedType) return VFW_E_NOT_CONNECTED;
    return ds::CopyMediaType(*mediaType, m_mediaType.Get()) ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE MemoryCameraPin::Notify(IBaseFilter*, Quality) {
    ds::Trace("MemoryCameraPin.Notify");
    return E_FAIL;
}

HRESULT MemoryCameraPin::Inactive() {
    ds::Trace("MemoryCameraPin.Inactive");
    m_schedule.Halted();
    FFrameNumber = 0;
    const HRESULT hr = ds::TSourceStream::Inactive();
    // Again once the streaming thread is gone: a frame it finished meanwhile
    // must not carry its number into the next run.
    FFrameNumber = 0;
    return hr;
}

HRESULT MemoryCameraPin::RunAt(REFERENCE_TIME start) {
    // Called by Run, which holds the state lock that Clock takes as well.
    m_schedule.Running(m_filter.Clock().Get(), start);
    return S_OK;
}

HRESULT MemoryCameraPin::PauseFromRun() {
    m_schedule.Halted();
    return S_OK;
}

MemoryCameraPin::StreamFormat MemoryCameraPin::CurrentFormat() {
    ds::TAutoLock lock(m_formatLock);
    StreamFormat format;
    if (const VIDEOINFOHEADER* info = VideoInfoOf(m_mediaType.Get())) format.info = *info;
    format.layout = LayoutOf(m_mediaType.Get().subtype).value_or(SampleLayout::Bgr24);
    format.chosen = m_chosen;
    return format;
}

void MemoryCameraPin::ReplaceType(AM_MEDIA_TYPE& mediaType, bool chosen) {
    // The streaming thread copies the format under this lock, so the block
    // that was current can go at once.
    ds::TAutoLock lock(m_formatLock);
    m_mediaType.Take(mediaType);
    m_chosen = chosen;
}

HRESULT MemoryCameraPin::GetMediaType(int position, AM_MEDIA_TYPE* mediaType) {
    ds::TAutoLock lock(m_filter.StateLock());
    ds::Trace("MemoryCameraPin.GetMediaType:iPosition:", position);
    if (!mediaType) return E_POINTER;
    if (position < 0) return E_INVALIDARG;
    // After SetFormat the pin offers that type and no other, as capture
    // devices do: a connection then has the format the client chose or fails.
    const bool chosen = CurrentFormat().chosen;
    if (position > (chosen ? 0 : kCapabilityCount)) return VFW_S_NO_MORE_ITEMS;
    if (position == 0) {
        ds::TAutoLock formatLock(m_formatLock);
        return ds::CopyMediaType(*mediaType, m_mediaType.Get()) ? S_OK : E_OUTOFMEMORY;
    }
    return MakeOfferedType(*mediaType, position - 1, kDefaultFrameDuration) ? S_OK : E_OUTOFMEMORY;
}

HRESULT MemoryCameraPin::CheckMediaType(const AM_MEDIA_TYPE* mediaType) {
    ds::Trace("MemoryCameraPin.CheckMediaType");
    if (!mediaType) return E_POINTER;
    if (!mediaType->bFixedSizeSamples) return E_INVALIDARG;
    const std::optional<CameraFormat> format = AcceptedFormat(*mediaType);
    if (!format) return E_INVALIDARG;
    // A connection is made at the current size, in any of the offered
    // layouts (it becomes the current one), or only in the layout SetFormat
    // chose.
    const StreamFormat current = CurrentFormat();
    const CameraResolution size = kResolutions[format->resolution];
    if (size.width != current.info.bmiHeader.biWidth || size.height != current.info.bmiHeader.biHeight)
        return E_INVALIDARG;
    if (current.chosen && format->layout != current.layout) return E_INVALIDARG;
    ds::Trace("MemoryCameraPin.CheckMediaType OK");
    return S_OK;
}

HRESULT MemoryCameraPin::SetMediaType(const AM_MEDIA_TYPE* mediaType) {
    if (!mediaType) return E_POINTER;
    const std::optional<CameraFormat> format = AcceptedFormat(*mediaType);
    if (!format) return VFW_E_INVALIDMEDIATYPE;
    AM_MEDIA_TYPE kept{};
    if (!KeptType(kept, *mediaType, *format)) return E_OUTOFMEMORY;
    ReplaceType(kept, CurrentFormat().chosen);
    return S_OK;
}

HRESULT MemoryCameraPin::CompleteConnect(IPin* receivePin) {
    const HRESULT hr = ds::TSourceStream::CompleteConnect(receivePin);
    if (SUCCEEDED(hr)) {
        ds::TAutoLock lock(m_formatLock);
        m_connectedType = true;
    }
    return hr;
}

void MemoryCameraPin::BreakConnect() {
    {
        ds::TAutoLock lock(m_formatLock);
        m_connectedType = false;
    }
    ds::TSourceStream::BreakConnect();
}

HRESULT MemoryCameraPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) {
    ds::Trace("MemoryCameraPin.DecideBufferSize");
    if (!allocator || !properties) return E_POINTER;
    ds::TAutoLock lock(m_filter.StateLock());
    const StreamFormat format = CurrentFormat();
    const int64_t bytes = FormatImageBytes(format.info.bmiHeader, format.layout);
    if (bytes <= 0 || bytes > LONG_MAX) return E_FAIL;
    ALLOCATOR_PROPERTIES request = *properties;
    // One buffer would be enough for the pin itself, but the platform's
    // Smart Tee (which the capture graph builder puts behind every capture
    // pin) copies each sample into a buffer of the same allocator while the
    // pin still holds its own: with a single buffer that copy waits forever.
    request.cBuffers = std::max<long>(properties->cBuffers, kBufferCount);
    request.cbBuffer = static_cast<long>(bytes);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(&request, &actual);
    if (FAILED(hr)) return hr;
    if (actual.cbBuffer < request.cbBuffer) return E_FAIL;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE MemoryCameraPin::SetFormat(AM_MEDIA_TYPE* pmt) {
    ds::Trace("MemoryCameraPin.SetFormat");
    if (!pmt) return E_POINTER;
    try {
        // Only what the capabilities offer: a size of the table in one of
        // the three layouts, at a rate the pacing can keep.
        const std::optional<CameraFormat> format = AcceptedFormat(*pmt);
        if (!format) return VFW_E_INVALIDMEDIATYPE;
        AM_MEDIA_TYPE replacement{};
        if (!MakeOfferedType(replacement, format->Capability(), format->frameDuration)) return E_OUTOFMEMORY;
        ds::TMediaType previous;
        bool previousChosen = false;
        win::ComPtr<IPin> peer;
        {
            // A running pin streams in buffers negotiated for its type: it
            // keeps that type until it is stopped.
            ds::TAutoLock lock(m_lock);
            if (IsConnected() && m_filter.State() != State_Stopped) {
                ds::FreeMediaType(replacement);
                return VFW_E_NOT_STOPPED;
            }
            {
                ds::TAutoLock formatLock(m_formatLock);
                if (IsConnected() && !previous.Set(m_mediaType.Get())) {
                    ds::FreeMediaType(replacement);
                    return E_OUTOFMEMORY;
                }
                previousChosen = m_chosen;
            }
            ReplaceType(replacement, true);
            if (!IsConnected()) return S_OK;  // the type of the next connection
            ConnectedTo(peer.Put());
        }
        // Both sides renegotiate; the state lock is not held meanwhile, as
        // the graph takes its own lock and then ours.
        const HRESULT hr = ConnectAgain(peer.Get(), nullptr);
        if (SUCCEEDED(hr)) return S_OK;
        AM_MEDIA_TYPE restored{};
        if (ds::CopyMediaType(restored, previous.Get())) {
            ReplaceType(restored, previousChosen);
            if (!IsConnected()) ConnectAgain(peer.Get(), &previous.Get());
        }
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT MemoryCameraPin::ConnectAgain(IPin* peer, const AM_MEDIA_TYPE* mediaType) {
    if (!peer) return VFW_E_NOT_CONNECTED;
    win::ComPtr<IFilterGraph> graph;
    if (m_pParent) m_pParent->GetGraph(graph.Put());
    if (graph) {
        graph->Disconnect(peer);
        graph->Disconnect(AsPin());
        return graph->ConnectDirect(AsPin(), peer, mediaType);
    }
    peer->Disconnect();
    Disconnect();
    return Connect(peer, mediaType);
}

HRESULT STDMETHODCALLTYPE MemoryCameraPin::GetFormat(AM_MEDIA_TYPE** pmt) {
    ds::Trace("MemoryCameraPin.GetFormat");
    if (!pmt) return E_POINTER;
    ds::TAutoLock lock(m_formatLock);
    *pmt = ds::CreateMediaType(m_mediaType.Get());
    return *pmt ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE MemoryCameraPin::GetNumberOfCapabilities(int* count, int* size) {
    ds::Trace("MemoryCameraPin.GetNumberOfCapabilities");
    if (!count || !size) return E_POINTER;
    *count = kCapabilityCount;
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE MemoryCameraPin::GetStreamCaps(int index, AM_MEDIA_TYPE** pmt, BYTE* caps) {
    ds::Trace("MemoryCameraPin.GetStreamCaps");
    if (!pmt) return E_POINTER;
    *pmt = nullptr;
    if (index < 0) return E_INVALIDARG;
    if (index >= kCapabilityCount) return S_FALSE;
    const CameraResolution size = CapabilitySize(index);

    AM_MEDIA_TYPE* copy = nullptr;
    {
        ds::TAutoLock lock(m_formatLock);
        copy = ds::CreateMediaType(m_mediaType.Get());
    }
    if (!copy) return E_OUTOFMEMORY;
    if (!copy->pbFormat || copy->cbFormat < sizeof(VIDEOINFOHEADER)) {
        // Only a connection of another party's type can leave it so; the
        // capability still needs a whole block.
        auto* block = static_cast<BYTE*>(CoTaskMemAlloc(kOfferedFormatSize));
        if (!block) {
            ds::DeleteMediaType(copy);
            return E_OUTOFMEMORY;
        }
        std::memset(block, 0, kOfferedFormatSize);
        if (copy->pbFormat) {
            std::memcpy(block, copy->pbFormat, copy->cbFormat);
            CoTaskMemFree(copy->pbFormat);
        }
        copy->pbFormat = block;
    }
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(copy->pbFormat);
    DescribeCapability(*copy, *info, index);
    info->rcSource = RECT{};
    info->rcTarget = RECT{};
    copy->cbFormat = sizeof(VIDEOINFOHEADER);
    *pmt = copy;

    if (caps) {
        // Clients size their requests from these; every size is one fixed
        // picture, reachable at any rate the pacing can give.
        VIDEO_STREAM_CONFIG_CAPS filled{};
        filled.guid = FORMAT_VideoInfo;
        filled.InputSize = SIZE{size.width, size.height};
        filled.MinCroppingSize = filled.InputSize;
        filled.MaxCroppingSize = filled.InputSize;
        filled.CropGranularityX = 1;
        filled.CropGranularityY = 1;
        filled.CropAlignX = 1;
        filled.CropAlignY = 1;
        filled.MinOutputSize = filled.InputSize;
        filled.MaxOutputSize = filled.InputSize;
        filled.OutputGranularityX = 1;
        filled.OutputGranularityY = 1;
        filled.MinFrameInterval = kMinFrameDuration;
        filled.MaxFrameInterval = kMaxFrameDuration;
        const LONGLONG bits = LONGLONG{info->bmiHeader.biSizeImage} * 8;
        filled.MinBitsPerSecond = static_cast<LONG>(bits * 10'000'000 / kMaxFrameDuration);
        filled.MaxBitsPerSecond = static_cast<LONG>(std::min<LONGLONG>(bits * 10'000'000 / kMinFrameDuration, LONG_MAX));
        std::memcpy(caps, &filled, sizeof(filled));
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE MemoryCameraPin::Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) {
    ds::Trace("MemoryCameraPin.Set_");
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE MemoryCameraPin::Get(REFGUID propSet, DWORD propId, void*, DWORD, void* propData,
                                               DWORD dataLength, DWORD* returned) {
    ds::Trace("MemoryCameraPin.Get");
    if (propSet != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (propId != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (!propData && !returned) return E_POINTER;
    if (returned) *returned = kPinCategoryBytes;
    if (!propData) return S_OK;
    if (dataLength < kPinCategoryBytes) return E_UNEXPECTED;
    std::memcpy(propData, &PIN_CATEGORY_CAPTURE, kPinCategoryBytes);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE MemoryCameraPin::QuerySupported(REFGUID, DWORD, DWORD*) {
    ds::Trace("MemoryCameraPin.QuerySupported");
    return E_NOTIMPL;
}

// ---------------------------------------------------------------------------
// The pin: streaming side

HRESULT MemoryCameraPin::OnThreadCreate() {
    m_frames.Open();
    m_schedule.Restart();
    return ds::TSourceStream::OnThreadCreate();
}

HRESULT MemoryCameraPin::OnThreadDestroy() {
    m_frames.Close();
    return ds::TSourceStream::OnThreadDestroy();
}

HRESULT MemoryCameraPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                           DWORD flags) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    // The type cannot change while the pin streams: one read paces the frame.
    const REFERENCE_TIME duration = CurrentFormat().info.AvgTimePerFrame;
    if (m_pParent && !m_schedule.Due(duration, m_pParent->ReferenceClock().Now())) return E_PENDING;
    HRESULT hr = ds::TSourceStream::GetDeliveryBuffer(sample, start, stop, flags);
    if (FAILED(hr) || !m_pParent) return hr;
    m_schedule.Take(duration, m_pParent->ReferenceClock().Now());
    return hr;
}

DWORD MemoryCameraPin::RetryDelayMs() { return m_schedule.RetryDelayMs(); }

HRESULT MemoryCameraPin::FillBuffer(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    ds::TAutoLock lock(FSharedState);

    // This frame keeps the format it read now.
    const StreamFormat format = CurrentFormat();
    const std::optional<REFERENCE_TIME> madeAt = m_schedule.StreamTime();
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data) {
        // A sample without memory cannot carry this frame; the client gets
        // the next one in its time instead of an aborted stream.
        ++FFrameNumber;
        return kSkipSample;
    }
    const long bufferSize = sample->GetSize();
    BITMAPINFOHEADER header = format.info.bmiHeader;
    if (header.biHeight < 0) header.biHeight = -header.biHeight;
    const int64_t imageBytes =
        std::min<int64_t>(FormatImageBytes(header, format.layout), bufferSize > 0 ? bufferSize : 0);
    const std::span<uint8_t> output(data, static_cast<size_t>(imageBytes));

    bool drawn = false;
    try {
        drawn = m_frames.Make(format.layout, header.biWidth, header.biHeight, output);
    } catch (...) {
        drawn = false;  // a frame that could not be made is delivered black
    }
    if (!drawn) FillBlackSample(format.layout, header.biWidth, header.biHeight, output);

    m_frames.CalculateFPS();
    const SampleTimes times = m_schedule.Stamp(format.info.AvgTimePerFrame, madeAt);
    REFERENCE_TIME start = times.start;
    REFERENCE_TIME stop = times.stop;
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(static_cast<long>(imageBytes));
    ++FFrameNumber;
    sample->SetSyncPoint(TRUE);
    return S_OK;
}

}  // namespace qv

#include "filter/memory_camera.h"

#include <ks.h>
#include <ksmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "channel/overlay_stream.h"
#include "core/image/camera_picture.h"
#include "core/image/dib_frame.h"
#include "core/image/diagnostic_lines.h"
#include "filter/base/trace.h"
#include "filter/class_ids.h"
#include "filter/media_subtypes.h"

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

const GUID& SubtypeOf(SampleLayout layout) {
    switch (layout) {
        case SampleLayout::I420:
            return kMediaSubtypeI420;
        case SampleLayout::Yuy2:
            return MEDIASUBTYPE_YUY2;
        case SampleLayout::Bgr24:
            break;
    }
    return MEDIASUBTYPE_RGB24;
}

std::optional<SampleLayout> LayoutOf(const GUID& subtype) {
    for (const SampleLayout layout : kCameraLayouts)
        if (subtype == SubtypeOf(layout)) return layout;
    return std::nullopt;
}

// The layout and the size of capability `capability` (0 ... 26).
SampleLayout CapabilityLayout(int capability) { return kCameraLayouts[capability / kResolutionCount]; }
CameraResolution CapabilitySize(int capability) { return kResolutions[capability % kResolutionCount + 1]; }

// Bytes the current format's picture needs. A 24-bit connection may name its
// own image size (or leave it at 0, which means what width and height make);
// the YUV layouts have exactly one size for a picture.
int64_t FormatImageBytes(const BITMAPINFOHEADER& header, SampleLayout layout) {
    const int64_t height = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
    if (layout == SampleLayout::Bgr24)
        return header.biSizeImage != 0 ? header.biSizeImage : DibStride(header.biWidth, 24) * height;
    // Only table sizes ever become current in a YUV layout.
    if (height > INT32_MAX || ResolutionIndex(header.biWidth, static_cast<int32_t>(height)) == 0) return 0;
    return static_cast<int64_t>(SampleBytes(layout, header.biWidth, static_cast<int32_t>(height)));
}

void FillBitmapHeader(BITMAPINFOHEADER& header, SampleLayout layout, int32_t width, int32_t height) {
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    switch (layout) {
        case SampleLayout::Bgr24:
            header.biBitCount = 24;
            header.biCompression = BI_RGB;
            break;
        case SampleLayout::I420:
            header.biBitCount = 12;
            header.biCompression = kFourCcI420;
            break;
        case SampleLayout::Yuy2:
            header.biBitCount = 16;
            header.biCompression = kFourCcYuy2;
            break;
    }
    header.biSizeImage = static_cast<DWORD>(SampleBytes(layout, width, height));
    header.biClrImportant = 0;
}

void FillTypeMembers(AM_MEDIA_TYPE& mediaType, SampleLayout layout, DWORD imageSize) {
    mediaType.majortype = MEDIATYPE_Video;
    mediaType.subtype = SubtypeOf(layout);
    mediaType.bFixedSizeSamples = TRUE;
    mediaType.bTemporalCompression = FALSE;
    mediaType.lSampleSize = imageSize;
    mediaType.formattype = FORMAT_VideoInfo;
}

// The offered type of capability `capability` into `mediaType`, which holds
// nothing; false when the format block could not be allocated.
bool MakeOfferedType(AM_MEDIA_TYPE& mediaType, int capability, REFERENCE_TIME frameDuration) {
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(kOfferedFormatSize));
    if (!block) return false;
    std::memset(block, 0, kOfferedFormatSize);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(block);
    const CameraResolution size = CapabilitySize(capability);
    const SampleLayout layout = CapabilityLayout(capability);
    info->AvgTimePerFrame = frameDuration;
    FillBitmapHeader(info->bmiHeader, layout, size.width, size.height);
    mediaType = AM_MEDIA_TYPE{};
    FillTypeMembers(mediaType, layout, info->bmiHeader.biSizeImage);
    mediaType.cbFormat = kOfferedFormatSize;
    mediaType.pbFormat = block;
    return true;
}

// The VIDEOINFOHEADER of a type another party handed us, or null when the
// type does not carry one.
const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE& mediaType) {
    if (mediaType.formattype != FORMAT_VideoInfo || !mediaType.pbFormat ||
        mediaType.cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(mediaType.pbFormat);
}

const REGPINTYPES kCameraPinTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_NULL}};

// Rows of one picture into another of the same size (nothing when they are the same rows).
void CopyRows(const Bgr24View& from, const Bgr24View& to, RowSpan rows) {
    if (from.top == to.top || from.width != to.width || from.height != to.height) return;
    const size_t bytes = static_cast<size_t>(from.width) * 3;
    for (int32_t y = std::max(rows.top, 0); y < std::min(rows.bottom, from.height); ++y)
        std::memcpy(to.Row(y), from.Row(y), bytes);
}

}  // namespace

const REGFILTERPINS kMemoryCameraPins[1] = {
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kCameraPinTypes},
};

constinit const ds::TFilterTemplate kMemoryCameraTemplate = {
    kCameraFilterName, &CLSID_QuorvellineCamera, &MemoryCameraSource::CreateFromFactory,
    &CLSID_VideoInputDeviceCategory, MERIT_DO_NOT_USE, 1, kMemoryCameraPins};

int ResolutionIndex(int32_t width, int32_t height) {
    for (int i = 1; i <= kResolutionCount; ++i)
        if (kResolutions[i].width == width && kResolutions[i].height == height) return i;
    return 0;
}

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
    ds::TAutoLock stateLock(m_lock);
    ds::TAutoLock formatLock(m_formatLock);
    return ds::TSourceStream::ConnectionMediaType(mediaType);
}

HRESULT STDMETHODCALLTYPE MemoryCameraPin::Notify(IBaseFilter*, Quality) {
    ds::Trace("MemoryCameraPin.Notify");
    return E_FAIL;
}

HRESULT MemoryCameraPin::Inactive() {
    ds::Trace("MemoryCameraPin.Inactive");
    FFrameNumber = 0;
    const HRESULT hr = ds::TSourceStream::Inactive();
    // Again once the streaming thread is gone: a frame it finished meanwhile
    // must not carry its number into the next run.
    FFrameNumber = 0;
    return hr;
}

MemoryCameraPin::StreamFormat MemoryCameraPin::CurrentFormat() {
    ds::TAutoLock lock(m_formatLock);
    StreamFormat format;
    if (const VIDEOINFOHEADER* info = VideoInfoOf(m_mediaType.Get())) format.info = *info;
    format.layout = LayoutOf(m_mediaType.Get().subtype).value_or(SampleLayout::Bgr24);
    return format;
}

HRESULT MemoryCameraPin::GetMediaType(int position, AM_MEDIA_TYPE* mediaType) {
    ds::TAutoLock lock(m_filter.StateLock());
    ds::Trace("MemoryCameraPin.GetMediaType:iPosition:", position);
    if (!mediaType) return E_POINTER;
    if (position < 0) return E_INVALIDARG;
    if (position > kCapabilityCount) return VFW_S_NO_MORE_ITEMS;
    if (position == 0) {
        ds::TAutoLock formatLock(m_formatLock);
        return ds::CopyMediaType(*mediaType, m_mediaType.Get()) ? S_OK : E_OUTOFMEMORY;
    }
    return MakeOfferedType(*mediaType, position - 1, kDefaultFrameDuration) ? S_OK : E_OUTOFMEMORY;
}

HRESULT MemoryCameraPin::CheckMediaType(const AM_MEDIA_TYPE* mediaType) {
    ds::Trace("MemoryCameraPin.CheckMediaType");
    if (!mediaType) return E_POINTER;
    if (mediaType->majortype != MEDIATYPE_Video || !mediaType->bFixedSizeSamples) return E_INVALIDARG;
    // Any of the offered layouts; a connection in another layout than the
    // current one makes it current.
    if (!LayoutOf(mediaType->subtype)) return E_INVALIDARG;
    // Frame production reads the block as a VIDEOINFOHEADER.
    const VIDEOINFOHEADER* info = VideoInfoOf(*mediaType);
    if (!info) return E_INVALIDARG;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    if (header.biHeight < 0) return E_INVALIDARG;
    const BITMAPINFOHEADER current = CurrentFormat().info.bmiHeader;
    if (header.biHeight != current.biHeight || header.biWidth != current.biWidth)
        return E_INVALIDARG;
    if (ResolutionIndex(header.biWidth, header.biHeight) == 0) return E_INVALIDARG;
    ds::Trace("MemoryCameraPin.CheckMediaType OK");
    return S_OK;
}

HRESULT MemoryCameraPin::SetMediaType(const AM_MEDIA_TYPE* mediaType) {
    ds::TAutoLock lock(m_formatLock);
    return ds::TSourceStream::SetMediaType(mediaType);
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
        const VIDEOINFOHEADER* proposed = VideoInfoOf(*pmt);
        if (!proposed) {
            // A type without a readable block of that shape names no size.
            if (!pmt->pbFormat || pmt->cbFormat < sizeof(VIDEOINFOHEADER)) return VFW_E_INVALIDMEDIATYPE;
            proposed = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
        }
        const int index = ResolutionIndex(proposed->bmiHeader.biWidth, proposed->bmiHeader.biHeight);
        if (index == 0) return VFW_E_INVALIDMEDIATYPE;
        // The size in the layout asked for; a subtype the camera does not
        // offer names only a size, which it delivers in 24-bit RGB.
        const SampleLayout layout = LayoutOf(pmt->subtype).value_or(SampleLayout::Bgr24);
        const int capability =
            static_cast<int>(std::find(std::begin(kCameraLayouts), std::end(kCameraLayouts), layout) -
                             std::begin(kCameraLayouts)) * kResolutionCount + index - 1;
        // Only rates the capabilities offer: a faster one becomes the fastest,
        // and a duration that names no rate (none, negative, beyond 10 s)
        // the default.
        REFERENCE_TIME duration = proposed->AvgTimePerFrame;
        if (duration <= 0 || duration > kMaxFrameDuration)
            duration = kDefaultFrameDuration;
        else if (duration < kMinFrameDuration)
            duration = kMinFrameDuration;

        AM_MEDIA_TYPE replacement{};
        if (!MakeOfferedType(replacement, capability, duration)) return E_OUTOFMEMORY;
        {
            // The streaming thread copies the format under this lock, so the
            // block that was current can go at once.
            ds::TAutoLock lock(m_formatLock);
            m_mediaType.Take(replacement);
        }
        if (IsConnected() && m_pParent) {
            win::ComPtr<IFilterGraph> graph;
            if (SUCCEEDED(m_pParent->GetGraph(graph.Put())) && graph) graph->Reconnect(AsPin());
        }
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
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
    const SampleLayout layout = CapabilityLayout(index);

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
    FillBitmapHeader(info->bmiHeader, layout, size.width, size.height);
    info->rcSource = RECT{};
    info->rcTarget = RECT{};
    FillTypeMembers(*copy, layout, info->bmiHeader.biSizeImage);
    copy->formattype = FORMAT_VideoInfo;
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
    try {
        m_channel = std::make_unique<TSharedBitmap>(win::Wide(kChannelName), kFrameSectionSize, true);
    } catch (...) {
        m_channel.reset();  // without a channel every frame is black
    }
    m_rate = FrameRateWindow{};
    Time1 = 0;
    return ds::TSourceStream::OnThreadCreate();
}

HRESULT MemoryCameraPin::OnThreadDestroy() {
    m_channel.reset();
    m_canvas.Clear();
    m_pixels = std::vector<uint8_t>();
    m_converted = Bgr24Bitmap();
    m_yuvSource = Bgr24Bitmap();
    m_overlay = std::vector<uint8_t>();
    m_overlayTexts.Clear();
    return ds::TSourceStream::OnThreadDestroy();
}

HRESULT MemoryCameraPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                           DWORD flags) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    if (m_pParent) {
        const REFERENCE_TIME duration = CurrentFormat().info.AvgTimePerFrame;
        const REFERENCE_TIME now = m_pParent->ReferenceClock().Now();
        if (!FrameDue(Time1, duration, now)) {
            // Not yet: the streaming thread sleeps until shortly before the
            // frame is due instead of asking every millisecond.
            m_retryDelayMs = static_cast<DWORD>(FrameWaitMs(Time1, duration, now));
            return E_PENDING;
        }
    }
    HRESULT hr = ds::TSourceStream::GetDeliveryBuffer(sample, start, stop, flags);
    if (FAILED(hr) || !m_pParent) return hr;
    // Time1 is the frame's slot in a schedule of one duration per frame, so
    // the waits' delays (and a wait for a free buffer) are caught up instead
    // of adding up. Slots missed altogether are skipped, not delivered in a
    // burst. The time stamps stay one duration apart: the usual reason for
    // missed slots is a renderer that holds each sample until its stamp, and
    // stamps that jumped ahead would make it hold the next ones longer still.
    Time1 = NextFrameSlot(Time1, CurrentFormat().info.AvgTimePerFrame, m_pParent->ReferenceClock().Now()).time;
    return hr;
}

DWORD MemoryCameraPin::RetryDelayMs() {
    const DWORD delay = m_retryDelayMs;
    m_retryDelayMs = 1;
    return delay;
}

HRESULT MemoryCameraPin::FillBuffer(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    ds::TAutoLock lock(FSharedState);

    // This frame keeps the format it read now, whatever SetFormat does meanwhile.
    StreamFormat format = CurrentFormat();
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data) {
        // A sample without memory cannot carry this frame; the client gets
        // the next one in its time instead of an aborted stream.
        ++FFrameNumber;
        return kSkipSample;
    }
    const long bufferSize = sample->GetSize();
    BITMAPINFOHEADER& header = format.info.bmiHeader;
    if (header.biHeight < 0) header.biHeight = -header.biHeight;
    const SampleLayout layout = format.layout;
    const int64_t imageBytes =
        std::min<int64_t>(FormatImageBytes(header, layout), bufferSize > 0 ? bufferSize : 0);
    const int32_t width = header.biWidth;
    const int32_t height = header.biHeight;
    const std::span<uint8_t> output(data, static_cast<size_t>(imageBytes));

    bool drawn = false;
    try {
        std::optional<Bgr24View> inSample;
        const std::optional<PixelView> picture = ReadPicture(layout, output, width, height, inSample);
        if (picture) {
            m_overlayTexts.SetStream(m_overlay);
            const bool texts = !m_overlayTexts.Empty();
            if (inSample) {
                // The frame lies in the sample as the fit would have left it.
                ClearRowPadding(*inSample);
                PostProcess(*inSample);
                drawn = true;
            } else if (!texts && !m_settings.Debug && !m_settings.GrayScale && layout != SampleLayout::Bgr24 &&
                       picture->bytesPerPixel == 3 &&
                       FitIsCopy(*picture, width, height, m_settings.ScalingMethod, m_settings.Aspect)) {
                // Nothing to fit or draw: the picture goes straight into the YUV sample.
                drawn = ConvertToSample(layout, *picture, output);
            } else {
                // The picture is made where it ends up: in a 24-bit sample, or
                // in the picture a YUV sample is converted from. Only a sample
                // too short for a whole picture is made on the canvas.
                std::optional<Bgr24View> target = DirectTarget(layout, output, width, height);
                const bool onCanvas = !target;
                if (onCanvas && m_canvas.Resize(width, height)) target = m_canvas.View();
                if (target) {
                    FitPicture(m_resampler, *picture, *target, m_settings.ScalingMethod, m_settings.Aspect);
                    ClearRowPadding(*target);
                    PostProcess(*target);
                    drawn = (layout == SampleLayout::Bgr24 && !onCanvas) || ConvertToSample(layout, *target, output);
                }
            }
        }
    } catch (...) {
        drawn = false;  // a frame that could not be made is delivered black
    }
    if (!drawn) FillBlackSample(layout, width, height, output);

    CalculateFPS();
    const SampleTimes times = FrameSampleTimes(FFrameNumber, format.info.AvgTimePerFrame);
    REFERENCE_TIME start = times.start;
    REFERENCE_TIME stop = times.stop;
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(static_cast<long>(imageBytes));
    ++FFrameNumber;
    sample->SetSyncPoint(TRUE);
    return S_OK;
}

std::optional<PixelView> MemoryCameraPin::ReadPicture(SampleLayout layout, std::span<uint8_t> output, int32_t width,
                                                      int32_t height, std::optional<Bgr24View>& inSample) {
    inSample.reset();
    if (!m_channel) return std::nullopt;
    // A frame laid out as the sample is, which the fit would only copy, is
    // read straight into the sample: one copy of the frame instead of two.
    // Whether it is such a frame is known for sure only under the channel's
    // lock; a peek at the header says whether to try.
    const auto sample = layout == SampleLayout::Bgr24 ? ViewBgr24BottomUp(output, width, height) : std::nullopt;
    if (sample && IsSampleLayout(m_channel->GetSharedData().BitmapInfo.bmiHeader, width, height)) {
        const size_t bytes = m_channel->ReadFrameInto(output, FSharedData, m_settings, m_overlay);
        // A writer may leave out the last row's padding.
        const auto whole = static_cast<size_t>(DibStride(width, 24) * (height - 1) + int64_t{width} * 3);
        if (bytes >= whole && IsSampleLayout(FSharedData.BitmapInfo.bmiHeader, width, height)) {
            inSample = sample;
            return ViewDibFrame(FSharedData.BitmapInfo.bmiHeader, output.first(bytes));
        }
        if (bytes > 0) {
            // Another frame came meanwhile: it is taken as any other.
            m_pixels.assign(output.begin(), output.begin() + static_cast<ptrdiff_t>(bytes));
            return ReadDibFrame(FSharedData.BitmapInfo.bmiHeader, FSharedData.BitmapInfo.bmiColors[0], m_pixels,
                                m_converted);
        }
    }
    if (!m_channel->ReadFrame(m_pixels, FSharedData, m_settings, m_overlay)) return std::nullopt;
    return ReadDibFrame(FSharedData.BitmapInfo.bmiHeader, FSharedData.BitmapInfo.bmiColors[0], m_pixels, m_converted);
}

std::optional<Bgr24View> MemoryCameraPin::DirectTarget(SampleLayout layout, std::span<uint8_t> output, int32_t width,
                                                       int32_t height) {
    if (layout == SampleLayout::Bgr24) return ViewBgr24BottomUp(output, width, height);
    if (m_yuvSource.Width() != width || m_yuvSource.Height() != height) m_yuvSource.Resize(width, height);
    const Bgr24View view = m_yuvSource.View();
    if (view.Empty()) return std::nullopt;
    return view;
}

void MemoryCameraPin::PostProcess(const Bgr24View& image) {
    if (m_settings.GrayScale) GrayScaleBitmap(image);
    const bool debug = m_settings.Debug;
    if (!debug && m_overlayTexts.Empty()) return;

    // The platform draws text only on the canvas: the rows the texts cover
    // go there and back, the rest of the picture stays where it is.
    if (!m_canvas.Resize(image.width, image.height)) return;
    RowSpan rows = m_overlayTexts.Prepare(m_canvas);
    if (debug) rows = rows.Union(DebugRows(m_canvas));
    CopyRows(image, m_canvas.View(), rows);
    if (debug) OverlayDebugInfo(m_canvas);
    // The texts of the overlay stream read with this frame.
    m_overlayTexts.Draw(m_canvas);
    CopyRows(m_canvas.View(), image, rows);
}

std::array<DiagnosticLine, 4> MemoryCameraPin::DebugLines(int32_t width, int32_t height) const {
    return DiagnosticLines(FSharedData.BitmapInfo.bmiHeader, width, height, m_settings.ScalingMethod, m_rate.FFPS);
}

RowSpan MemoryCameraPin::DebugRows(TCameraCanvas& image) {
    const Bgr24View view = image.View();
    image.SetFont(kDiagnosticFontFace, kDiagnosticFontPoints, kDiagnosticColor);
    RowSpan rows;
    for (const DiagnosticLine& line : DebugLines(view.width, view.height)) {
        const SIZE extent = image.MeasureLetters(line.text, m_letterEdges);
        rows = rows.Union(RowSpan{std::clamp(line.y, 0, view.height), std::clamp(line.y + static_cast<int32_t>(extent.cy), 0, view.height)});
    }
    return rows;
}

void MemoryCameraPin::OverlayDebugInfo(TCameraCanvas& image) {
    const Bgr24View view = image.View();
    image.SetFont(kDiagnosticFontFace, kDiagnosticFontPoints, kDiagnosticColor);
    for (const DiagnosticLine& line : DebugLines(view.width, view.height)) image.DrawText(line.x, line.y, line.text);
}

void MemoryCameraPin::CalculateFPS() { qv::CalculateFPS(m_rate, GetTickCount()); }

}  // namespace qv

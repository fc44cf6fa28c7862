/*
 * Publishes uncompressed video frames to other processes by copying each sample, with a header
 * describing its format, into a shared bitmap. CheckMediaType and SetMediaType settle the format,
 * DoRenderSample joins it to the pixels, and Clear sends the same format with no pixels.
 * FSharedState guards the stored format, which is read for each frame and replaced on a new
 * connection. Stop, Inactive and the destructor all call Clear to take the last picture out of the
 * channel.
 */
#include "filter/sink.h"

#include <control.h>
#include <uuids.h>

#include <cstring>
#include <new>

#include "filter/base/trace.h"
#include "filter/class_ids.h"

namespace qv {

namespace {

// Before the channel is emptied, so that a frame still being handed over
// by the streaming thread lands first and is then cleared.
constexpr DWORD kClearDelayMs = 100;

}  // namespace

ds::TUnknown* TVideoRenderer::CreateFromFactory(const ds::TFilterTemplate& factory, IUnknown* controller,
                                                HRESULT* hr) {
    // Yields null when memory runs out, in which case the constructor never runs and hr is left as
    // it was.
    return new (std::nothrow) TVideoRenderer(factory.name, controller, hr);
}

TVideoRenderer::TVideoRenderer(const wchar_t* objName, IUnknown* unk, HRESULT* hr)
    : ds::TBaseVideoRenderer(CLSID_QuorvellineSink, objName, unk, hr), fDispatch(IID_IVideoWindow) {
    // A failure here is reported through hr, not thrown. The object then exists with a null
    // SharedBitmap, which is why the destructor's Clear and DoRenderSample test it before use.
    try {
        SharedBitmap = std::make_unique<TSharedBitmap>(win::Wide(kChannelName), kFrameSectionSize, false);
    } catch (...) {
        if (hr) *hr = E_OUTOFMEMORY;
    }
}

TVideoRenderer::~TVideoRenderer() { Clear(); }

HRESULT STDMETHODCALLTYPE TVideoRenderer::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    // The casts pick the base whose method table the caller expects; the class has several COM
    // bases, so a plain this would not do.
    if (iid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), object);
    if (iid == IID_IDispatch) return GetInterface(static_cast<IDispatch*>(this), object);
    return ds::TBaseVideoRenderer::NonDelegatingQueryInterface(iid, object);
}

HRESULT STDMETHODCALLTYPE TVideoRenderer::Stop() {
    Clear();
    return ds::TBaseVideoRenderer::Stop();
}

// The first sample takes the same path as later ones, and its result is dropped because this hook
// returns nothing.
void TVideoRenderer::OnReceiveFirstSample(IMediaSample* mediaSample) { DoRenderSample(mediaSample); }

HRESULT TVideoRenderer::Active() { return ds::TBaseVideoRenderer::Active(); }

HRESULT TVideoRenderer::Inactive() {
    Clear();
    return ds::TBaseVideoRenderer::Inactive();
}

HRESULT TVideoRenderer::CheckMediaType(const AM_MEDIA_TYPE* mediaType) {
    if (!mediaType) return E_POINTER;
    // The size test matters as much as the type: SetMediaType copies a whole VIDEOINFOHEADER out
    // of the format block.
    if (mediaType->majortype == MEDIATYPE_Video && mediaType->subtype == MEDIASUBTYPE_RGB24 &&
        mediaType->formattype == FORMAT_VideoInfo && mediaType->pbFormat &&
        mediaType->cbFormat >= sizeof(VIDEOINFOHEADER))
        return S_OK;
    return E_INVALIDARG;
}

HRESULT TVideoRenderer::SetMediaType(const AM_MEDIA_TYPE* mediaType) {
    if (!mediaType) return E_POINTER;
    if (!mediaType->pbFormat || mediaType->cbFormat < sizeof(VIDEOINFOHEADER)) return E_UNEXPECTED;
    // Keeps a frame's header from being built out of a half-copied format. Anything in the block
    // after the VIDEOINFOHEADER is not kept.
    ds::TAutoLock lock(FSharedState);
    std::memcpy(&fFormat, mediaType->pbFormat, sizeof(VIDEOINFOHEADER));
    return S_OK;
}

// Reads fFormat without locking, so the caller must hold FSharedState, as DoRenderSample and Clear
// do. A bitmapSize of 0 describes an empty frame that still has its format.
TSharedData TVideoRenderer::MakeHeader(int32_t bitmapSize) const {
    TSharedData header{};
    header.BitmapSize = bitmapSize;
    header.Clear = 0;
    static_assert(sizeof(header.BitmapInfo.bmiHeader) == sizeof(fFormat.bmiHeader));
    std::memcpy(&header.BitmapInfo.bmiHeader, &fFormat.bmiHeader, sizeof(fFormat.bmiHeader));
    header.BitmapInfo.bmiColors[0] = 0;
    return header;
}

HRESULT TVideoRenderer::DoRenderSample(IMediaSample* mediaSample) {
    if (!mediaSample) return E_POINTER;
    ds::TAutoLock lock(FSharedState);
    BYTE* buffer = nullptr;
    // A sample without a readable buffer is skipped with success, and the channel keeps what it
    // had.
    if (FAILED(mediaSample->GetPointer(&buffer)) || !buffer) return S_OK;
    // The length is the upstream filter's claim; it is never read beyond
    // the buffer the sample really has.
    long length = mediaSample->GetActualDataLength();
    const long capacity = mediaSample->GetSize();
    // With a buffer of 921600 bytes, a claim of 1000000 becomes 921600 and a claim of -1 becomes
    // 0.
    if (length > capacity) length = capacity;
    if (length < 0) length = 0;
    const TSharedData header = MakeHeader(static_cast<int32_t>(length));
    ds::Trace("DoRenderSample: %d %d %f %d %d", header.BitmapSize, header.Clear, header.SampleTime,
              header.BitmapInfo.bmiHeader.biWidth, header.BitmapInfo.bmiHeader.biHeight);
    if (SharedBitmap) SharedBitmap->SetBuffer(buffer, header);
    return S_OK;
}

void TVideoRenderer::Clear() {
    // The wait comes before the lock is taken, since DoRenderSample needs that lock to finish its
    // frame. Each call therefore holds up its caller for at least this delay.
    Sleep(kClearDelayMs);
    TSharedData header;
    {
        ds::TAutoLock lock(FSharedState);
        header = MakeHeader(0);
    }
    if (SharedBitmap) SharedBitmap->SetBuffer(nullptr, header);
}

ULONG STDMETHODCALLTYPE TVideoRenderer::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

HRESULT STDMETHODCALLTYPE TVideoRenderer::GetTypeInfoCount(UINT* count) { return fDispatch.GetTypeInfoCount(count); }

// Type information and name lookup are answered from IVideoWindow's description, so a client can
// obtain a member's id here although Invoke turns down each call made with one.
HRESULT STDMETHODCALLTYPE TVideoRenderer::GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo) {
    return fDispatch.GetTypeInfo(index, locale, typeInfo);
}

HRESULT STDMETHODCALLTYPE TVideoRenderer::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                                        DISPID* ids) {
    return fDispatch.GetIDsOfNames(iid, names, count, locale, ids);
}

HRESULT STDMETHODCALLTYPE TVideoRenderer::Invoke(DISPID, REFIID iid, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                                 UINT*) {
    // IDispatch reserves this argument, which must be IID_NULL, so a wrong one gets its own error
    // before the general refusal.
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    // The sink has no video window of its own: invoking through the type
    // information would call IVideoWindow methods on an object without them.
    return DISP_E_MEMBERNOTFOUND;
}

}  // namespace qv

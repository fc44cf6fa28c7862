// The sink renderer: the last filter of the controller's playback graphs.
// It accepts 24-bit RGB only and copies each frame, when it is due, into the
// frame channel, from which every camera in every client process reads it.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <amvideo.h>

#include <memory>

#include "channel/shared_bitmap_win.h"
#include "filter/base/dispatch.h"
#include "filter/base/video_renderer.h"

namespace qv {

class TVideoRenderer final : public ds::TBaseVideoRenderer, public IAMFilterMiscFlags, public IDispatch {
public:
    // What the class factory calls.
    static ds::TUnknown* CreateFromFactory(const ds::TFilterTemplate& factory, IUnknown* controller, HRESULT* hr);

    TVideoRenderer(const wchar_t* objName, IUnknown* unk, HRESULT* hr);
    ~TVideoRenderer() override;

    QV_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT STDMETHODCALLTYPE Stop() override;
    void OnReceiveFirstSample(IMediaSample* mediaSample) override;
    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* mediaType) override;
    HRESULT DoRenderSample(IMediaSample* mediaSample) override;
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* mediaType) override;

    // Empties the channel's frame, keeping the last format in its header.
    void Clear();

    // IAMFilterMiscFlags
    ULONG STDMETHODCALLTYPE GetMiscFlags() override;
    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

private:
    TSharedData MakeHeader(int32_t bitmapSize) const;

    ds::TBaseDispatch fDispatch;
    VIDEOINFOHEADER fFormat{};
    std::unique_ptr<TSharedBitmap> SharedBitmap;
    ds::TCriticalSection FSharedState;
};

}  // namespace qv
